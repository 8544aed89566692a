#!/usr/bin/env bash
# Configures, builds and runs the consumer project with find_package(Orv) against an installed
# Orv. Arguments: the install prefix, the source tree, a folder for the scratch build.
set -euo pipefail
prefix="$1"
source_dir="$2"
work="$(mktemp -d "$3/consumer.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cmake -S "$source_dir/tests/integration/consumer" -B "$work/build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="${CONSUMER_CXX_FLAGS:-}" -DCMAKE_EXE_LINKER_FLAGS="${CONSUMER_CXX_FLAGS:-}" >/dev/null
cmake --build "$work/build" >/dev/null
"$work/build/consumer"
