#!/usr/bin/env bash
# orv-pack build reads configuration and language tables as the runtime will and names the file,
# line and member at fault; JSON syntax errors name line and column; usage errors name the
# mistyped subcommand or flag and exit 2; inspect refuses a folder.
set -euo pipefail
pack="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tables="AchievementConfig CatConfig FurnitureConfig GoodsConfig ItemConfig LevelConfig SynthesisConfig"

# A valid source: config.bndl with all seven tables, and built-in language tables.
make_source() {
  rm -rf "$work/src" "$work/out" "$work/res"
  mkdir -p "$work/src/cfg" "$work/src/lang"
  local assets='{"name": "Config", "type": "template", "file": "cfg/Config.json"}' data=''
  for t in $tables; do
    printf '{"Id": 1}\n' > "$work/src/cfg/$t.txt"
    assets+=", {\"name\": \"$t\", \"type\": \"text\", \"file\": \"cfg/$t.txt\"}"
    data+="${data:+, }{\"key\": \"$t\", \"asset\": \"$t\"}"
  done
  printf '{"Id": 1, "name": "タマ", "star": 1}\n\r\n{"Id": 2, "star": 2}\r\n' > "$work/src/cfg/CatConfig.txt"
  printf '{"name": "Config", "components": [{"type": "ReferenceCollector", "fields": {"data": [%s]}}]}\n' "$data" \
    > "$work/src/cfg/Config.json"
  printf '<?xml version="1.0"?>\n<resources>\n  <string name="ok">OK</string>\n</resources>\n' > "$work/src/lang/English.xml"
  printf '{"ConfigInfo": [{"Key": "1", "Value": "はい"}, {"Key": "2", "Value": "いいえ"}]}\n' > "$work/src/lang/Kv.json"
  cat > "$work/src/content.json" <<JSON
{"bundles": [{"name": "config.bndl", "assets": [$assets]}],
 "resources": [{"name": "English", "type": "text", "file": "lang/English.xml"},
               {"name": "LauguageJSONConfig", "type": "text", "file": "lang/Kv.json"}]}
JSON
}

expect_failure() {  # description, expected exit code, expected text, command...
  local what="$1" code="$2" expected="$3"; shift 3
  local rc=0
  "$@" > "$work/out.txt" 2>&1 || rc=$?
  [ "$rc" -eq "$code" ] || { echo "$what: exit $rc, not $code"; cat "$work/out.txt"; exit 1; }
  grep -qF -- "$expected" "$work/out.txt" || { echo "$what: no \"$expected\" in:"; cat "$work/out.txt"; exit 1; }
}

build() { "$pack" build "$work/src" --out "$work/out" --resources-out "$work/res"; }

make_source
build > /dev/null || { echo "the valid source was refused"; build; exit 1; }

# Each case: a change to the valid source, then the text the failure must show.
make_source; printf '{"Id": 1}\n{"Id": 2, "star": "two"}\n' > "$work/src/cfg/CatConfig.txt"
expect_failure "wrong member type" 1 "cfg/CatConfig.txt:2: member \"star\": expected" build
make_source; printf '{"Id": 7}\n\n{"Id": 8}\n{"Id": 7}\n' > "$work/src/cfg/ItemConfig.txt"
expect_failure "repeated id" 1 "cfg/ItemConfig.txt:4: member \"Id\": 7 is already the id of line 1" build
make_source; printf '{"Id": 1}\n  {"Id": 2,, "level": 3}\n' > "$work/src/cfg/LevelConfig.txt"
expect_failure "bad table line" 1 "cfg/LevelConfig.txt:2: column 12: invalid JSON" build
make_source; printf '{"Id": 1}\n[1, 2]\n' > "$work/src/cfg/GoodsConfig.txt"
expect_failure "a line that is no object" 1 "cfg/GoodsConfig.txt:2: " build
make_source; sed -i 's/"key": "GoodsConfig"/"key": "ShopConfig"/' "$work/src/cfg/Config.json"
expect_failure "unknown table name" 1 "cfg/Config.json: unknown table name \"ShopConfig\"" build
make_source; sed -i 's/{"key": "SynthesisConfig", "asset": "SynthesisConfig"}//; s/, \]/]/' "$work/src/cfg/Config.json"
expect_failure "missing table" 1 "lists no table \"SynthesisConfig\"" build
make_source; printf '{"bundles": [\n  {"name": "a.bndl",\n   "assets": [}\n]}\n' > "$work/src/content.json"
expect_failure "content.json syntax" 1 "content.json: invalid JSON at line 3, column 15" build
make_source; printf '<resources>\n<string name="a">x</resources>\n' > "$work/src/lang/English.xml"
expect_failure "string table XML" 1 "lang/English.xml:2: invalid XML" build
make_source; printf '<resources><string>x</string></resources>\n' > "$work/src/lang/English.xml"
expect_failure "string without name" 1 "lang/English.xml: string element 1 has no \"name\" attribute" build
make_source; printf '{"ConfigInfo": [{"Key": "1", "Value": "a"}, {"Key": "1", "Value": "b"}]}' > "$work/src/lang/Kv.json"
expect_failure "repeated text key" 1 "lang/Kv.json: member \"ConfigInfo[1].Key\": the key \"1\" occurs twice" build
[ ! -e "$work/out/Version.txt" ] || { echo "a failed build wrote its output"; exit 1; }

# Usage errors.
make_source
expect_failure "mistyped subcommand" 2 "unknown subcommand biuld (subcommands: build, inspect" "$pack" biuld "$work/src"
expect_failure "unknown flag" 2 "build: unknown flag --verison" "$pack" build "$work/src" --out "$work/out" --verison 3
expect_failure "inspect on a folder" 1 "is a folder; inspect expects a bundle file" "$pack" inspect "$work/src"
echo "orv-pack: table, language and JSON checks and usage errors checked"
