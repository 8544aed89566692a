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
# UI packages: descriptions are checked as the toolkit reads them, and "uiTemplate" lists every
# package file in a generated template.
mkdir -p "$work/ui/src/xui"
cat > "$work/ui/src/xui/Common.json" <<'JSON'
{"format": 1, "id": "tsyxh69n", "name": "Common", "items": [
  {"id": "tip1", "name": "Tip", "type": "component", "width": 10, "height": 10,
   "children": [{"type": "text", "name": "textContent"}]}]}
JSON
cat > "$work/ui/src/content.json" <<'JSON'
{"bundles": [{"name": "XUI.bndl", "uiTemplate": "XUI", "assets": [
  {"name": "Common_fui", "type": "uipackage", "file": "xui/Common.json"}]}]}
JSON
"$pack" build "$work/ui/src" --out "$work/ui/out" >/dev/null
"$pack" inspect "$work/ui/out/xui.bndl" | grep -q "XUI  template" || { echo "no generated XUI template"; exit 1; }
sed -i 's/"type": "text"/"type": "video"/' "$work/ui/src/xui/Common.json"
if "$pack" build "$work/ui/src" --out "$work/ui/out" 2> "$work/err.txt"; then
  echo "a malformed UI package description was accepted"; exit 1
fi
grep -q 'children\[0\].type: unknown node type "video"' "$work/err.txt" || { echo "the error does not name the node:"; cat "$work/err.txt"; exit 1; }
echo "orv-pack: build, inspect, refusal and UI packages checked"
