#!/usr/bin/env bash
# Installs the Development component of a build (libraries, headers, CMake package) into a fresh
# prefix, for the tests that build outside projects against it. Arguments: build folder, prefix.
set -euo pipefail
rm -rf "$2"
cmake --install "$1" --component Development --prefix "$2" >/dev/null
