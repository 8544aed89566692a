#!/usr/bin/env bash
# Builds a small content source with orv-pack, inspects the result, then checks that a source
# whose file escapes the source folder is refused and leaves the output untouched.
set -euo pipefail
pack="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/src/cfg" "$work/src/ui"
printf '{"Id":1,"Name":"Cat"}\n' > "$work/src/cfg/UnitConfig.txt"
cat > "$work/src/ui/Panel.json" <<'JSON'
{"name": "Panel", "position": [1, 2, 3],
 "components": [{"type": "ReferenceCollector", "fields": {"data": [{"key": "cfg", "asset": "UnitConfig"}]}}],
 "children": [{"name": "Button"}]}
JSON
cat > "$work/src/content.json" <<'JSON'
{"bundles": [
  {"name": "config.bndl", "assets": [{"name": "UnitConfig", "type": "text", "file": "cfg/UnitConfig.txt"}]},
  {"name": "UI.bndl", "dependencies": ["config.bndl"], "assets": [
    {"name": "Panel", "type": "template", "file": "ui/Panel.json"},
    {"name": "UnitConfig", "type": "text", "file": "cfg/UnitConfig.txt"}]}
]}
JSON

"$pack" build "$work/src" --out "$work/out" --version 7 >/dev/null
for f in config.bndl ui.bndl StreamingAssets Version.txt; do
  [ -f "$work/out/$f" ] || { echo "missing $f"; exit 1; }
done
grep -q '"Version":7' "$work/out/Version.txt" || { echo "Version.txt lacks the version"; exit 1; }
expected=$(md5sum "$work/out/ui.bndl" | cut -d' ' -f1)
grep -q "$expected" "$work/out/Version.txt" || { echo "Version.txt MD5 of ui.bndl is wrong"; exit 1; }
"$pack" inspect "$work/out/ui.bndl" | grep -q "Panel" || { echo "inspect does not list Panel"; exit 1; }
"$pack" inspect "$work/out/StreamingAssets" | grep -q "config.bndl" || { echo "manifest lacks config.bndl"; exit 1; }

# A payload outside the source folder is refused, with the file named, and nothing is written.
before=$(md5sum "$work/out/Version.txt")
echo secret > "$work/outside.txt"
sed -i 's|cfg/UnitConfig.txt"}]}|../outside.txt"}]}|' "$work/src/content.json"
if "$pack" build "$work/src" --out "$work/out" 2> "$work/err.txt"; then
  echo "a path escaping the source folder was accepted"; exit 1
fi
grep -q "outside.txt" "$work/err.txt" || { echo "the error does not name the file:"; cat "$work/err.txt"; exit 1; }
[ "$before" = "$(md5sum "$work/out/Version.txt")" ] || { echo "a failed build changed the output"; exit 1; }
echo "orv-pack: build, inspect and refusal checked"
