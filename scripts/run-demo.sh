#!/usr/bin/env bash
# Starts the demo server with its demo workspace on 127.0.0.1 and opens the desktop app against it.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${QUORVANE_DEMO_PORT:-8790}
log=$(mktemp)
(cd devserver && exec node_modules/.bin/tsx src/main.ts --host 127.0.0.1 --port "$port" --web ../web/dist) >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 1 100); do
  grep -q "Quorvane devserver on" "$log" && break
  kill -0 $server 2>/dev/null || { cat "$log"; echo "The demo server didn't start." >&2; exit 1; }
  sleep 0.1
done
cat "$log"
address=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$log" | head -1)
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "There is no display here, so the desktop app can't open."
  echo "The same interface runs in a browser at $address — connect to $address there."
  wait $server
else
  echo "Opening Quorvane; connect it to $address"
  ./target/debug/quorvane "$@" || true
fi
