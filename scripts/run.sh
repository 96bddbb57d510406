#!/usr/bin/env bash
# Starts the local stand-in service with demo data and opens the program against it.
# Called by `make run` after the build.
#
# Job control is on so that the service runs in a process group of its own and the program
# in the terminal's foreground group: Ctrl-C reaches the program (or the service, when there is
# no program) and neither make nor this script, which then stops the service and ends with 0.
# The INT trap keeps this script going when its foreground job ends by Ctrl-C (a trapped
# signal is not passed on as a trap to the jobs: they still stop on Ctrl-C).
set -uo pipefail
set -m
trap : INT
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
data="$top/.state/service-data"
log="$top/.state/service.log"
service="$top/build/ombrel-service"
program="$top/build/ombrel"
address=127.0.0.1:8443
origin=https://localhost:8443

if [ ! -x "$service" ]; then
  echo "run: the stand-in service is not built yet (build/ombrel-service is missing); nothing to start." >&2
  exit 1
fi
# Something else answering on the port would take the program's requests: refuse to start.
if (exec 3<>"/dev/tcp/${address%:*}/${address##*:}") 2>/dev/null; then
  echo "run: $address is already in use (another ombrel-service or \`make run\`?). Stop that program first; nothing was started." >&2
  exit 1
fi
mkdir -p "$data/tls"
cp -f "$top/.state/tls/server.pem" "$data/tls/server.pem"
cp -f "$top/.state/tls/server-key.pem" "$data/tls/server-key.pem"
chmod 600 "$data/tls/server-key.pem"

echo "run: starting the stand-in service on $origin (data in .state/service-data)"
echo "run: the service's request log goes to .state/service.log"
"$service" --data-dir "$data" --listen "$address" --seed demo >>"$log" 2>&1 &
service_pid=$!
stop_service() {
  if kill -0 "$service_pid" 2>/dev/null; then
    kill "$service_pid" 2>/dev/null
    wait "$service_pid" 2>/dev/null
  fi
}
trap stop_service EXIT

# Up means: this script's service is alive and answers (the port is its own: the service
# refuses to share it).
up=false
for _ in $(seq 1 300); do
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "run: the stand-in service stopped during start-up; the end of .state/service.log:" >&2
    tail -n 5 "$log" >&2
    exit 1
  fi
  if curl -s -o /dev/null --cacert "$top/.state/tls/ca.pem" "$origin/api/auth/get-session" &&
    kill -0 "$service_pid" 2>/dev/null; then
    up=true
    break
  fi
  sleep 0.2
done
if [ "$up" != true ]; then
  echo "run: the stand-in service did not answer within a minute; see .state/service.log" >&2
  exit 1
fi
echo
"$service" demo-accounts --data-dir "$data" --table 2>/dev/null || true
echo

if [ ! -x "$program" ]; then
  echo "run: the program is not built yet (build/ombrel is missing)."
  echo "The stand-in service is running — press Ctrl-C to stop."
  fg %1 >/dev/null
  exit 0
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display (DISPLAY or WAYLAND_DISPLAY) to open the window on." >&2
  exit 1
fi
echo "Ombrel is running — close its window or press Ctrl-C to stop."
"$program"
exit 0
