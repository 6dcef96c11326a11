# Shell helpers shared by scripts/demo and scripts/reliability (sourced, not run). Expects
# $root (source tree), $bin (build folder) and $work (scratch folder) to be set.

content_tool() { "$bin/apps/keel-content/keel-content" "$@"; }

# make_source <folder>: the demo content plus scripts_p holding the module and its images.
make_source() {
  cp -r "$root/apps/keel-player/demo-content" "$1"
  mkdir -p "$1/scripts_p"
  cp "$bin/apps/logic-sample/logic.so" "$1/scripts_p/logic.so"
  "$bin/apps/logic-sample/logic-sample-images" "$1/scripts_p" >/dev/null
}

# write_config <public key file> <packaged folder> [game server host:port]: $work/keel.json,
# with the sample payload cipher the game server reads from the same file. The PEM key holds
# only base64 characters, dashes and spaces, so escaping its line ends is all JSON needs.
write_config() {
  local key
  key=$(awk '{printf "%s\\n", $0}' "$1")
  cat >"$work/keel.json" <<JSON
{"Const": {"ipUrl": "${3:-127.0.0.1:9000}", "updateUrl": "unset"},
 "payloadCipher": {"key": "sampleK1", "iv": "sampleV1"},
 "contentPublicKey": "$key",
 "ScriptName": "logic.so",
 "folders": {"packagedContent": "$2"},
 "frameCap": 60}
JSON
}

serve_pid=""
# start_server <content folder> [keel-serve options]: sets serve_pid and port; requests go to $work/serve.log.
start_server() {
  local served=$1
  shift
  "$bin/apps/keel-serve/keel-serve" --root "$served" --port 0 "$@" >"$work/serve.log" 2>&1 &
  serve_pid=$!
  for _ in $(seq 200); do
    port=$(head -n1 "$work/serve.log" 2>/dev/null || true)
    [[ "$port" =~ ^[0-9]+$ ]] && return 0
    sleep 0.05
  done
  echo "keel-serve did not start" >&2
  return 1
}
stop_server() {
  [ -n "$serve_pid" ] || return 0
  kill "$serve_pid" 2>/dev/null || true
  wait "$serve_pid" 2>/dev/null || true
  serve_pid=""
}

game_pid=""
# start_game_server: keel-gameserver on one port number for TCP and KCP (the game connects to
# Const.ipUrl over either), the settings from $work/keel.json; sets game_pid and game_port. A
# port that is taken makes the server exit at once, and the next one is tried.
start_game_server() {
  local try
  for try in $(seq 40); do
    game_port=$((20000 + (RANDOM % 20000)))
    "$bin/apps/keel-gameserver/keel-gameserver" --tcp "$game_port" --kcp "$game_port" --settings "$work/keel.json" \
      >"$work/gameserver.log" 2>&1 &
    game_pid=$!
    for _ in $(seq 100); do
      grep -q "kcp port" "$work/gameserver.log" 2>/dev/null && return 0
      kill -0 "$game_pid" 2>/dev/null || break
      sleep 0.02
    done
    wait "$game_pid" 2>/dev/null || true
  done
  echo "keel-gameserver did not start" >&2
  return 1
}
stop_game_server() {
  [ -n "$game_pid" ] || return 0
  kill "$game_pid" 2>/dev/null || true
  wait "$game_pid" 2>/dev/null || true
  game_pid=""
}

# verify_cache <cache folder>: every entry's file name is the first 128 bits of its SHA-256.
verify_cache() {
  local file name sum bad=0
  while IFS= read -r -d '' file; do
    name=$(basename "$file")
    [[ "$name" =~ ^[0-9a-f]{32}$ ]] || continue  # not an entry (an unfinished temporary file)
    sum=$(sha256sum "$file" | cut -c1-32)
    if [ "$sum" != "$name" ]; then
      echo "cache entry $file does not verify (content hash $sum)" >&2
      bad=1
    fi
  done < <(find "$1" -type f -print0 2>/dev/null)
  return $bad
}

# temporary_files <cache folder>: prints every file that is not a finished entry (a temporary
# file left beside one); returns 1 when there is any.
temporary_files() {
  local found
  found=$(find "$1" -type f -regextype posix-extended ! -regex '.*/[0-9a-f]{32}' 2>/dev/null)
  [ -z "$found" ] || { echo "$found"; return 1; }
}

# preference <data folder> <key>: the stored text, empty when absent.
preference() {
  sqlite3 "$1/prefs.sqlite" "SELECT value FROM prefs WHERE key = '$2'" 2>/dev/null || true
}
