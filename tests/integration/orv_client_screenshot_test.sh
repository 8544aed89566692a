#!/usr/bin/env bash
# orv-client draws its screen (the demo's update form) into a PNG file at quit, and exits non-zero
# when the file cannot be written.
set -euo pipefail
client="$1"
content="$2"
resources="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$client" --content "$content" --resources "$resources" --data "$work/data" --no-update --frames 60 --frame-rate 60 \
  --screenshot "$work/screen.png" > "$work/out.txt" 2>&1 || { cat "$work/out.txt"; echo "orv-client failed"; exit 1; }
[ "$(head -c 8 "$work/screen.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || { echo "no PNG written"; exit 1; }
grep -q "screenshot written to $work/screen.png" "$work/out.txt" || { echo "the log does not name the file"; exit 1; }
if "$client" --content "$content" --resources "$resources" --data "$work/data" --no-update --frames 60 --frame-rate 60 \
     --screenshot "$work/missing/folder/screen.png" > "$work/out.txt" 2>&1; then
  echo "an unwritable screenshot path exited 0"; exit 1
fi
grep -q "the screenshot was not written" "$work/out.txt" || { cat "$work/out.txt"; echo "no clear error"; exit 1; }
echo "orv-client: screenshot checked"
