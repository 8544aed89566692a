#!/usr/bin/env bash
# Long soak runs, kept out of the test suite. Builds the release preset and runs each soak.
#   soak_timers [waits]: cancels 1,000,000 timer waits and checks that resident memory stays flat.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --parallel "$(nproc)" --target soak_timers
build/release/bench/soak_timers "$@"
