#!/usr/bin/env bash
# Installs the dependencies, builds Orv and runs the client host on the demo defaults.
# Extra arguments go to orv-client (for example: scripts/demo.sh --frames 600).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$(nproc)" --target orv-client
if [ $# -eq 0 ]; then
  set -- --frames 300
fi
exec build/release/apps/orv-client/orv-client "$@"
