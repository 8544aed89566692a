#!/usr/bin/env bash
# The demo end to end, unattended: orv-server serves content version 2 and the game on free
# loopback ports, orv-client (shipped with version 1) updates, verifies and enters the signed
# module. Then a start that fails (no "config.bndl") and keeps its frames running without hooks,
# and a downloaded "code.bndl" signed with a foreign key, refused while the client runs on.
# Every client run is bounded by its frame count and by `timeout`.
set -euo pipefail
client="$1"
server="$2"
pack="$3"
content_v1="$4"
content_v2="$5"
resources="$6"
sources_v2="$7"
module_v2="$8"
work="$(mktemp -d)"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  server_pid=""
}
trap 'stop_server; rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*"
  for f in "$work"/*.log; do [ -f "$f" ] && { echo "--- $f"; tail -n 40 "$f"; }; done
  exit 1
}

# Starts orv-server on content folder $1; sets game_port and http_port.
start_server() {
  stop_server
  "$server" --port 0 --http-port 0 --content "$1" --quiet > "$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q '^orv-server: KCP on ' "$work/server.log" && break
    sleep 0.1
  done
  grep -q '^orv-server: KCP on ' "$work/server.log" || fail "orv-server did not start"
  game_port="$(sed -n 's/^orv-server: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.log")"
  http_port="$(sed -n 's/^orv-server: content on http:\/\/127\.0\.0\.1:\([0-9]*\)\/.*/\1/p' "$work/server.log")"
}

# Runs the client against the server; $1 names the log, the rest are extra flags. Sets status.
run_client() {
  local name="$1"
  shift
  status=0
  timeout 60 "$client" --resources "$resources" --server "127.0.0.1:$game_port" \
    --bundle-server-url "http://127.0.0.1:$http_port/" --frame-rate 60 "$@" > "$work/$name.log" 2>&1 || status=$?
}

step_line() { echo "start-up: $1/14 "; }

# 1. The first run updates from the server, enters the module and plays the game; every step in
#    order.
start_server "$content_v2"
run_client first --content "$content_v1" --data "$work/data" --frames 1800 --quit-when "demo module: played" \
  --screenshot "$work/screen.png" --ui-tree "$work/screen.txt"
[ "$status" -eq 0 ] || fail "the first run exited with $status"
expected=$(for n in $(seq 14); do step_line "$n"; done; echo "start-up: running")
got=$(grep -E '^start-up: ([0-9]+/14 |running$)' "$work/first.log" | sed -E 's#^(start-up: [0-9]+/14 ).*#\1#')
[ "$got" = "$expected" ] || fail "the steps are not 1 to 14 in order, then running: $got"
grep -q '^start-up: updating content from http://127.0.0.1:'"$http_port"'/Android1.0/ into '"$work/data/Orv/" "$work/first.log" \
  || fail "the update did not name the server and the writable folder"
grep -qE '^start-up: downloading [0-9]+ bytes: 100%$' "$work/first.log" || fail "no update progress up to 100%"
grep -q '^start-up: content updated: 2 files, ' "$work/first.log" || fail "the two changed files were not downloaded"
grep -q '^demo module: started' "$work/first.log" || fail "the module did not start"
# The module came from the download (the writable folder), so its signature was checked.
cmp -s "$work/data/Orv/code.bndl" "$content_v2/code.bndl" || fail "the downloaded code.bndl differs from the server's"
[ "$(head -c 8 "$work/screen.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "no PNG of the last screen"
played="$(sed -n 's/^demo module: played \([0-9]*\) of \([0-9]*\) actions.*/\1 \2/p' "$work/first.log")"
[ -n "$played" ] || fail "the module did not finish its game"
read -r done_actions all_actions <<<"$played"
[ "$done_actions" = "$all_actions" ] || fail "the module played $done_actions of $all_actions actions"
grep -q '^demo module: quit after ' "$work/first.log" || fail "the module's quit hook did not run"
# The last screen is the game's: its form alone on the UI root (the update form closed), the three
# units on the map, the HUD filled in by the game.
tree="$work/screen.txt"
[ -s "$tree" ] || fail "no UI tree of the last screen"
[ "$(grep -c '^  component ' "$tree")" = 1 ] || fail "not exactly one form on the last screen: $(cat "$tree")"
grep -q '^  component "GameScreen" ' "$tree" || fail "the last screen is not the game screen: $(cat "$tree")"
grep -q '"loading"' "$tree" && fail "the update form is still on the last screen"
for n in 1 2 3; do
  grep -q "^      component \"unit$n\" " "$tree" || fail "unit $n is not on the map"
done
grep -q 'component "unit2" (552,552 48x48)' "$tree" || fail "unit 2 is not drawn at (1, -1)"
# Unit 1 walked to the last map click, (3, -3).
grep -q 'component "unit1" (744,744 48x48)' "$tree" || fail "unit 1 is not drawn at (3, -3)"
grep -q 'text="Units: 3, unit 1 at (3, -3)"' "$tree" || fail "the HUD does not show unit 1 at (3, -3)"
for line in 'text "tcp" .* text="TCP ping: [0-9]+ ms"' 'text "kcp" .* text="KCP ping: [0-9]+ ms"' \
            'text "coins" .* text="Coins: 100"' 'text "music" .* text="Music: Bgm"' \
            'text "tree" .* text="Behaviour tree: .+ true \(1, 2, 3, 4\)"' 'text "welcome" .* text=".+"' \
            'text "state" .* text="Played 13 of 13 actions"'; do
  grep -qE "$line" "$tree" || fail "the HUD lacks: $line"
done

# 2. The second run finds the content up to date and starts again.
run_client second --content "$content_v1" --data "$work/data" --frames 120
[ "$status" -eq 0 ] || fail "the second run exited with $status"
grep -q '^start-up: content is up to date$' "$work/second.log" || fail "the second run did not find its content up to date"
grep -q '^demo module: started' "$work/second.log" || fail "the second run's module did not start"

# 3. No "config.bndl": the start fails at step 11, frames go on without hooks to the end.
mkdir -p "$work/broken"
cp -r "$content_v1/." "$work/broken/"
rm "$work/broken/config.bndl"
run_client broken --content "$work/broken" --data "$work/broken-data" --no-update --frames 90 --verbose
[ "$status" -eq 1 ] || fail "a failed start exited with $status, not 1"
grep -q "^start-up: failed at 11/14 open config.bndl" "$work/broken.log" || fail "the failure does not name step 11"
grep -q 'assets bundle not found: config.bndl' "$work/broken.log" || fail "the error does not name config.bndl"
grep -q '^start-up: 12/14 ' "$work/broken.log" && fail "steps after the failure ran"
grep -q '^demo module: started' "$work/broken.log" && fail "the module was entered"
# Frames after the failure: the context drained, the systems run, no hook called.
after=$(sed -n '/^start-up: failed at/,$p' "$work/broken.log" | grep -c 'update: drain the main-thread context, no module update hook' || true)
[ "$after" -ge 80 ] || fail "only $after frames ran after the failure"
grep -q "the module's update hook" "$work/broken.log" && fail "a hook was called"
grep -q '^orv-client: the start-up failed at step 11/14 (open config.bndl); quit after 90 frames$' "$work/broken.log" \
  || fail "the client did not run on to its 90 frames"

# 4. The server serves a code.bndl signed with another key (its manifest matching it): the
#    download succeeds, the module is refused at step 9, the client runs on.
"$pack" keygen --out "$work/foreign.key" > /dev/null
mkdir -p "$work/tampered"
"$pack" module "$module_v2" --out "$work/tampered" --sign "$work/foreign.key" > /dev/null
"$pack" build "$sources_v2" --out "$work/tampered" --resources-out "$work/tampered-resources" --version 2 > /dev/null
start_server "$work/tampered"
run_client tampered --content "$content_v1" --data "$work/tampered-data" --frames 90
[ "$status" -eq 1 ] || fail "a refused module exited with $status, not 1"
grep -q '^start-up: content updated: 2 files, ' "$work/tampered.log" || fail "the tampered files were not downloaded"
grep -q "code.bndl/Hotfix.dll: the gameplay module's signature does not verify" "$work/tampered.log" \
  || fail "the foreign signature was not refused"
grep -q '^start-up: failed at 9/14 load the gameplay module' "$work/tampered.log" || fail "the refusal does not name step 9"
grep -q '^demo module: ' "$work/tampered.log" && fail "the refused module ran"
grep -q '^orv-client: the start-up failed at step 9/14 (load the gameplay module); quit after 90 frames$' "$work/tampered.log" \
  || fail "the client did not run on after the refusal"
stop_server
echo "demo end to end: checked"
