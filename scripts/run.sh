#!/usr/bin/env bash
# Starts the local stand-in service with demo data and opens the program against it.
# Called by `make run` after the build.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
data="$top/.state/service-data"
service="$top/build/ombrel-service"
program="$top/build/ombrel"

if [ ! -x "$service" ]; then
  echo "run: the stand-in service is not built yet (build/ombrel-service is missing); nothing to start." >&2
  exit 1
fi
mkdir -p "$data/tls"
cp -f "$top/.state/tls/server.pem" "$data/tls/server.pem"
cp -f "$top/.state/tls/server-key.pem" "$data/tls/server-key.pem"
chmod 600 "$data/tls/server-key.pem"

"$service" --data-dir "$data" --listen 127.0.0.1:8443 --seed demo &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null' EXIT

for _ in $(seq 1 100); do
  curl -s -o /dev/null --cacert "$top/.state/tls/ca.pem" https://localhost:8443/api/auth/get-session && break
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "run: the stand-in service stopped during start-up" >&2
    exit 1
  fi
  sleep 0.2
done
echo "run: stand-in service on https://localhost:8443 (data in .state/service-data)"
"$service" demo-accounts --data-dir "$data" 2>/dev/null || true

if [ ! -x "$program" ]; then
  echo "run: the program is not built yet (build/ombrel is missing); the service keeps running until Ctrl+C."
  wait "$service_pid"
  exit 0
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display (DISPLAY or WAYLAND_DISPLAY) to open the window on." >&2
  exit 1
fi
"$program"
