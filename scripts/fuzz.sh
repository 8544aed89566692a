#!/usr/bin/env bash
# Builds the libFuzzer targets with the fuzz preset and runs each one for a while.
# Usage: scripts/fuzz.sh [seconds per target, default 30] [target ...]
# A target is named without its "fuzz_" prefix (bundle_reader, template_reader, ...); with no
# names, every built target runs. Each starts from its seeds in fuzz/corpus/<target>/ and from what
# earlier runs found, kept in build/fuzz/corpus/<target>/ (new inputs go there, so the committed
# seeds stay as they are and a long run can be continued); crashes are written to
# build/fuzz/artifacts/.
# FUZZ_JOBS=N runs N targets at once (default 1; each then prints its output when it ends).
# Exits non-zero when a target crashed, leaked, timed out or ran out of memory.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
if [ $# -gt 0 ]; then shift; fi
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz.sh: the first argument is a number of seconds" >&2; exit 2 ;;
esac
jobs="${FUZZ_JOBS:-1}"
case "$jobs" in
  ''|*[!0-9]*|0) echo "fuzz.sh: FUZZ_JOBS is a number of targets run at once" >&2; exit 2 ;;
esac

scripts/install-deps.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target orv_fuzz_targets --parallel "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for binary in build/fuzz/fuzz/fuzz_*; do
    [ -x "$binary" ] && targets+=("${binary##*/fuzz_}")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz targets were built" >&2
  exit 1
fi

mkdir -p build/fuzz/artifacts
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Runs one target; its output goes to stdout, or to its log when several run at once.
run() {
  local target="$1" binary="build/fuzz/fuzz/fuzz_$1" found="build/fuzz/corpus/$1" status=0
  mkdir -p "$found"
  local corpora=("$found")
  [ -d "fuzz/corpus/$target" ] && corpora+=("fuzz/corpus/$target")
  "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/artifacts/$target-" "${corpora[@]}" || status=$?
  return "$status"
}

# Prints how a target ended (the whole log when it failed) and records a failure.
report() {
  local target="$1" status="$2"
  if [ "$status" -eq 0 ]; then
    echo "== fuzz_$target: $(grep -m1 -E '^Done [0-9]+ runs' "$logs/$target.log" || echo done)"
  else
    cat "$logs/$target.log"
    echo "== fuzz_$target FAILED (exit $status); the input is in build/fuzz/artifacts/$target-*" >&2
    failed+=("$target")
  fi
}

failed=()
declare -A running=()
for target in "${targets[@]}"; do
  if [ ! -x "build/fuzz/fuzz/fuzz_$target" ]; then
    echo "fuzz.sh: no target $target" >&2
    failed+=("$target")
    continue
  fi
  if [ "$jobs" -eq 1 ]; then
    echo "== fuzz_$target for ${seconds}s"
    run "$target" || failed+=("$target")
    continue
  fi
  while [ ${#running[@]} -ge "$jobs" ]; do
    status=0
    wait -n -p ended "${!running[@]}" || status=$?
    report "${running[$ended]}" "$status"
    unset "running[$ended]"
  done
  echo "== fuzz_$target for ${seconds}s (started)"
  run "$target" >"$logs/$target.log" 2>&1 &
  running[$!]="$target"
done
for pid in "${!running[@]}"; do
  status=0
  wait "$pid" || status=$?
  report "${running[$pid]}" "$status"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]}" >&2
  exit 1
fi
