#!/usr/bin/env bash
# Builds the program of docs/getting-started.md from the page's own text against the installed
# package, runs it on the demo content and checks what it prints. Arguments: the install prefix,
# the source tree, the demo content folder, a folder for the scratch build.
set -euo pipefail
prefix="$1"
source_dir="$2"
content="$3"
work="$(mktemp -d "$4/getting-started.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The fenced block right after the marker line "<!-- getting-started: NAME -->".
extract() {
  awk -v marker="<!-- getting-started: $1 -->" '
    $0 == marker { armed = 1; next }
    armed && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$source_dir/docs/getting-started.md"
}
mkdir -p "$work/src"
extract main.cpp > "$work/src/main.cpp"
extract CMakeLists.txt > "$work/src/CMakeLists.txt"
[ -s "$work/src/main.cpp" ] && [ -s "$work/src/CMakeLists.txt" ] || { echo "the page lost its program"; exit 1; }

cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="${CONSUMER_CXX_FLAGS:-} -Wall -Wextra -Werror" -DCMAKE_EXE_LINKER_FLAGS="${CONSUMER_CXX_FLAGS:-}" >/dev/null
cmake --build "$work/build" >/dev/null
timeout 60 "$work/build/first-game" "$content" > "$work/out.txt" 2>&1 || { echo "the program failed:"; cat "$work/out.txt"; exit 1; }
grep -qx "cat 1001 is Tama" "$work/out.txt" || { echo "no table line:"; cat "$work/out.txt"; exit 1; }
frames=$(sed -n 's/^half a second: \([0-9]*\) frames$/\1/p' "$work/out.txt")
[ -n "$frames" ] && [ "$frames" -ge 5 ] || { echo "the timer line is missing or counts too few frames:"; cat "$work/out.txt"; exit 1; }
echo "getting-started: the page's program built and ran ($frames frames in half a second)"
