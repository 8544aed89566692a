#!/usr/bin/env bash
# Installs the dependencies, builds Orv and runs the client host on the demo content.
# Extra arguments go to orv-client (for example: scripts/demo.sh --frames 600 --verbose).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$(nproc)" --target orv-client demo_content
args=("$@")
case " $* " in
  *" --frames"*) ;;
  *) args+=(--frames 300) ;;
esac
case " $* " in
  *" --content"*) ;;
  *) args+=(--content build/release/demo/content) ;;
esac
case " $* " in
  *" --resources"*) ;;
  *) args+=(--resources build/release/demo/resources) ;;
esac
exec build/release/apps/orv-client/orv-client "${args[@]}"
