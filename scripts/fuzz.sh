#!/usr/bin/env bash
# Builds the libFuzzer targets with the fuzz preset and runs each one for a while.
# Usage: scripts/fuzz.sh [seconds per target, default 30] [target ...]
# A target is named without its "fuzz_" prefix (bundle_reader, template_reader, ...); with no
# names, every built target runs. New inputs go to a scratch folder, so the seed corpus in
# fuzz/corpus/<target>/ stays as committed; crashes are written to build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
if [ $# -gt 0 ]; then shift; fi
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz.sh: the first argument is a number of seconds" >&2; exit 2 ;;
esac

scripts/install-deps.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "$(nproc)"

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
status=0
for target in "${targets[@]}"; do
  binary="build/fuzz/fuzz/fuzz_$target"
  if [ ! -x "$binary" ]; then
    echo "fuzz.sh: no target $target" >&2
    status=1
    continue
  fi
  scratch=$(mktemp -d)
  corpora=("$scratch")
  [ -d "fuzz/corpus/$target" ] && corpora+=("fuzz/corpus/$target")
  echo "== fuzz_$target for ${seconds}s"
  if ! "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -artifact_prefix="build/fuzz/artifacts/$target-" "${corpora[@]}"; then
    status=1
  fi
  rm -rf "$scratch"
done
exit "$status"
