#!/usr/bin/env bash
# A benchmark program whose output is not a terminal prints no colour codes, and the soak ends
# with a PASS or FAIL line that says what it compared.
set -euo pipefail
bench="$1"
soak="$2"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
TERM=xterm-256color "$bench" --benchmark_min_time=0.001 > "$out"
grep -q "ratio" "$out" || { echo "no baseline table:"; cat "$out"; exit 1; }
if grep -q $'\x1b' "$out"; then echo "colour codes in piped benchmark output"; exit 1; fi
"$bench" --benchmark_min_time=0.001 --benchmark_color=true > "$out"
grep -q $'\x1b' "$out" || { echo "--benchmark_color=true gave no colour"; exit 1; }
# Under AddressSanitizer freed blocks wait in a quarantine, which would read as growth; without
# the quarantine the sanitizer build measures the same flat memory as the others.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:quarantine_size_mb=0" "$soak" 20000 > "$out"
grep -qE "^PASS: resident memory grew .* KiB \(allowed: under [0-9]+ KiB\) and 0 coroutine frames are alive \(allowed: 0\) after cancelling 20000 timer waits$" "$out" \
  || { echo "the soak's last line is no PASS line:"; cat "$out"; exit 1; }
echo "benchmarks: plain output when piped; soak: PASS line checked"
