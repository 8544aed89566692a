#!/usr/bin/env bash
# Installs every package the build, the tests and the tools need (Debian 12).
# Safe to rerun: it only calls apt-get when something is missing, and then quietly.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config git
  libboost1.81-dev libboost-json1.81-dev libboost-stacktrace1.81-dev
  libconcurrentqueue-dev libcli11-dev libglm-dev
  libzip-dev zlib1g-dev libssl-dev libcurl4-openssl-dev libcpp-httplib-dev libpugixml-dev
  libprotobuf-dev protobuf-compiler libprotoc-dev libbson-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev fonts-dejavu-core
  # KCP interoperability peer and engine baseline: kcp-go, built offline with the Go toolchain
  golang-go golang-github-xtaci-kcp-dev
  # the gameplay-module host: Lua 5.4 (the C++ build of the library and the interpreter)
  liblua5.4-dev lua5.4
)
# Benchmarks: the fastest CRC-32 on Debian 12 for the bundle-load baseline.
packages+=(libdeflate-dev)
# Bundle reading: inflate and CRC-32 of bundle entries (the same library).
packages+=(libdeflate-dev)
# The demo client benchmark's update baseline fetches with the curl command-line tool.
packages+=(curl)
# The fuzz targets build with clang and libFuzzer: `scripts/install-deps.sh --fuzz`.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-14 libfuzzer-14-dev libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "install-deps: apt-get failed" >&2
  exit 1
fi
rm -f "$log"
