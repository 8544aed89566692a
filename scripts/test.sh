#!/usr/bin/env bash
# Installs the dependencies, builds Orv and runs the whole test suite.
#   scripts/test.sh            the dev preset (debug with assertions)
#   scripts/test.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/test.sh tsan       ThreadSanitizer
# Safe to rerun: the build is incremental. ORV_CONFIGURE_ARGS adds cache settings to the configure
# step (e.g. "-DORV_TEST_PCH=ON -DORV_BUILD_BENCH=ON", as .ci/run does).
set -euo pipefail
cd "$(dirname "$0")/.."

preset="${1:-dev}"
scripts/install-deps.sh
# shellcheck disable=SC2086 # the settings are separate words
cmake --preset "$preset" ${ORV_CONFIGURE_ARGS:-} >/dev/null
cmake --build --preset "$preset" --parallel "$(nproc)"
ctest --preset "$preset" --parallel "$(nproc)"
