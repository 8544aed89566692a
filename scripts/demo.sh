#!/usr/bin/env bash
# Installs the dependencies, builds Orv (release preset) and plays the demo end to end:
#   1. starts orv-server on loopback with free ports: the game over TCP and KCP, and content
#      version 2 over HTTP at the address the updater asks for;
#   2. runs orv-client against it with a fresh writable folder: the first run updates the content
#      from the server (version 1 ships with the client), verifies the downloaded module's
#      signature, loads and enters it; the account (one line per start-up step, the update's
#      progress, the module's "demo module: " lines) is printed as it happens;
#   3. writes a PNG of the last screen and prints its path; stops the server (also on failure or
#      Ctrl-C).
# Exits 0 only when every step succeeded. Extra arguments go to orv-client (for example
# scripts/demo.sh --frames 1200, or --verbose for every log line). Settings: DEMO_SCREENSHOT (the
# PNG's path), DEMO_PRESET (release), DEMO_JOBS (parallel build jobs, all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

scripts/install-deps.sh
preset="${DEMO_PRESET:-release}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --parallel "${DEMO_JOBS:-$(nproc)}" --target orv-client orv-server demo_content

build="$root/build/$preset"
screenshot="${DEMO_SCREENSHOT:-$build/demo-screen.png}"
work="$(mktemp -d "${TMPDIR:-/tmp}/orv-demo.XXXXXX")"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  server_pid=""
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "demo: interrupted"; exit 130' INT TERM

fail() {
  echo "demo: $*" >&2
  exit 1
}

echo "demo: starting orv-server (content version 2 over HTTP, the game over TCP and KCP) on 127.0.0.1"
"$build/apps/orv-server/orv-server" --host 127.0.0.1 --port 0 --http-port 0 --content "$build/demo/content-v2" \
  --quiet > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  grep -q '^orv-server: KCP on ' "$work/server.log" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; fail "orv-server did not start"; }
  sleep 0.1
done
grep -q '^orv-server: KCP on ' "$work/server.log" || { cat "$work/server.log" >&2; fail "orv-server did not start within 10 s"; }
sed 's/^/  /' "$work/server.log"
game_port="$(sed -n 's/^orv-server: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.log")"
http_port="$(sed -n 's/^orv-server: content on http:\/\/127\.0\.0\.1:\([0-9]*\)\/.*/\1/p' "$work/server.log")"
[ -n "$game_port" ] && [ -n "$http_port" ] || fail "cannot read the ports orv-server printed"

# The client plays until the module says it has played every action (at most 60 s of frames).
args=("$@")
case " $* " in
  *" --frames"*) ;;
  *) args+=(--frames 3600) ;;
esac
case " $* " in
  *" --quit-when"*) ;;
  *) args+=(--quit-when "demo module: played") ;;
esac
echo "demo: running orv-client with a fresh writable folder ($work/data)"
status=0
"$build/apps/orv-client/orv-client" --data "$work/data" --server "127.0.0.1:$game_port" \
  --bundle-server-url "http://127.0.0.1:$http_port/" --screenshot "$screenshot" "${args[@]}" 2>&1 \
  | tee "$work/client.log" || status=$?
stop_server

[ "$status" -eq 0 ] || fail "orv-client exited with status $status"
grep -q '^start-up: content updated: ' "$work/client.log" || fail "the content was not updated from the server"
grep -q '^start-up: running$' "$work/client.log" || fail "the start-up did not finish"
grep -q '^demo module: started' "$work/client.log" || fail "the gameplay module did not start"
played="$(sed -n 's/^demo module: played \([0-9]*\) of \([0-9]*\) actions.*/\1 \2/p' "$work/client.log")"
[ -n "$played" ] || fail "the gameplay module did not finish its game"
read -r done_actions all_actions <<<"$played"
[ "$done_actions" = "$all_actions" ] || fail "the gameplay module played $done_actions of $all_actions actions"
[ -s "$screenshot" ] || fail "no screenshot was written"
echo "demo: every step succeeded; the last screen is $screenshot"
