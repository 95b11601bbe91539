#!/usr/bin/env bash
# Starts the demo server with its demo workspace on 127.0.0.1 and opens the desktop app against it.
# QUORVANE_APP names the program to open (default target/debug/quorvane), QUORVANE_DEMO_PORT the port.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${QUORVANE_DEMO_PORT:-8790}
app=${QUORVANE_APP:-target/debug/quorvane}
log=$(mktemp)
(cd devserver && exec node_modules/.bin/tsx src/main.ts --host 127.0.0.1 --port "$port" --web ../web/dist) >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 1 100); do
  grep -q "Quorvane devserver on" "$log" && break
  if ! kill -0 $server 2>/dev/null; then
    if grep -q EADDRINUSE "$log"; then
      echo "Port $port is already in use; pick another with QUORVANE_DEMO_PORT, e.g. QUORVANE_DEMO_PORT=$((port + 1)) make run." >&2
    else
      cat "$log" >&2
      echo "The demo server didn't start." >&2
    fi
    exit 1
  fi
  sleep 0.1
done
cat "$log"
address=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$log" | head -1)
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  echo "There is no display here, so the desktop app can't open."
  echo "The same interface runs in a browser at $address — connect to $address there."
  wait $server
  exit
fi
if [[ $(id -u) -eq 0 && -z "${QTWEBENGINE_DISABLE_SANDBOX+set}" ]]; then
  # The web engine won't start as root with its sandbox on.
  echo "Running as root, so the web engine's sandbox is off for this run (QTWEBENGINE_DISABLE_SANDBOX=1)."
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
echo "Opening Quorvane; connect it to $address"
status=0
"$app" "$@" || status=$?
exit $status
