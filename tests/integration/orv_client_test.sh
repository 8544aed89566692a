#!/usr/bin/env bash
# orv-client refuses a missing or unusable content or data folder with exit 2, shows its defaults
# in --help, with --verbose says what each frame-loop step runs, and exits 1 when its frames run
# out before the start-up finished.
set -euo pipefail
client="$1"
content="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
touch "$work/file"

expect_refusal() {  # expected-text, arguments...
  local expected="$1"; shift
  local rc=0
  "$client" --frames 1 "$@" > "$work/out.txt" 2>&1 || rc=$?
  [ "$rc" -eq 2 ] || { echo "exit $rc, not 2, for: $*"; cat "$work/out.txt"; exit 1; }
  grep -qF -- "$expected" "$work/out.txt" || { echo "no \"$expected\" for: $*"; cat "$work/out.txt"; exit 1; }
  if grep -q "frame loop started" "$work/out.txt"; then echo "frames ran for: $*"; exit 1; fi
}
expect_refusal "--content /nonexistent: no such folder" --content /nonexistent --data "$work/data"
expect_refusal "--content $work/file: not a folder" --content "$work/file" --data "$work/data"
expect_refusal "--data $work/file/data: cannot create the folder" --content "$content" --data "$work/file/data"
expect_refusal "--data $work/file: not a folder" --content "$content" --data "$work/file"

help="$("$client" --help)"
data_default="${XDG_DATA_HOME:-$HOME/.local/share}"
for default in "--frames INT=-1" "INT:NONNEGATIVE=60" "--content TEXT=/" "--data TEXT=$data_default" \
               "--product TEXT=Orv" "--resources TEXT=/" "=android" "--width INT:POSITIVE=1080" \
               "--height INT:POSITIVE=1920" "--verbose" "--server TEXT" "--bundle-server-url TEXT" "--no-update" \
               "--screenshot TEXT"; do
  grep -qF -- "$default" <<<"$help" || { echo "--help lacks \"$default\":"; echo "$help"; exit 1; }
done

# A missing data folder is created; --verbose names each step of each frame. Two frames are too
# few for the start-up (the UI packages load over several), which is exit status 1.
rc=0
"$client" --content "$content" --data "$work/new/data" --no-update --frames 2 --frame-rate 0 --verbose \
  > "$work/out.txt" 2>&1 || rc=$?
[ "$rc" -eq 1 ] || { echo "an unfinished start-up exited $rc, not 1:"; cat "$work/out.txt"; exit 1; }
[ -d "$work/new/data" ] || { echo "the data folder was not created"; exit 1; }
for line in "frame 1 (" "frame 2 (" "frame 2: late update" "quit: " "the start-up had not finished after 2 frames"; do
  grep -qF -- "$line" "$work/out.txt" || { echo "--verbose output lacks \"$line\":"; cat "$work/out.txt"; exit 1; }
done
"$client" --content "$content" --data "$work/new/data" --no-update --frames 2 --frame-rate 0 > "$work/quiet.txt" 2>&1 || true
if grep -qF "frame 1 (" "$work/quiet.txt"; then echo "frame steps are logged without --verbose"; exit 1; fi
echo "orv-client: folder checks, --help defaults and --verbose checked"
