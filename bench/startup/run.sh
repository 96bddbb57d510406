#!/usr/bin/env bash
# Start-up and idle memory of the program against the floor (bench.mjs prints what is measured).
# Needs a build tree with the program, the stand-in service and the floor program, e.g. build/:
#   bench/startup/run.sh build [pairs]
# Runs under Xvfb in a private D-Bus session with HOME and the XDG folders in a temporary folder,
# against a fresh stand-in service (no data) on the port of the build's service origin: the
# sign-in screen needs only the session look-up, which it answers at once. The service's port
# is shared with the end-to-end runs: run this under `flock /tmp/ombrel-e2e.lock`.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run.sh <build dir> [pairs]}" && pwd)
pairs=${2:-9}

if [ -z "${OMBREL_BENCH_INSIDE:-}" ]; then
  tmp=$(mktemp -d /tmp/ombrel-startup.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT
  export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
  export XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/run OMBREL_BENCH_TMP=$tmp
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  OMBREL_BENCH_INSIDE=1 xvfb-run -a -s "-screen 0 1600x1000x24" \
    dbus-run-session -- "$0" "$@" 2> >(grep -v -e portal -e pw.conf -e dbus-daemon -e atspi \
      -e 'max threads' -e '^$' >&2)
  exit $?
fi

for binary in "$build/ombrel" "$build/ombrel-service" "$build/bench/startup/ombrel_startup_floor"; do
  [ -x "$binary" ] || { echo "bench: $binary is missing (build it first)" >&2; exit 1; }
done
origin=$(sed -n 's/^OMBREL_SERVICE_ORIGIN:[A-Z]*=//p' "$build/CMakeCache.txt")
port=${origin##*:}
case "$port" in '' | *[!0-9]*) port=443 ;; esac
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "bench: port $port of the service origin ($origin) is in use" >&2
  exit 1
fi

tls="$top/.state/tls"
service_pid=
cleanup() { [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null || true; }
trap cleanup EXIT
"$build/ombrel-service" --data-dir "$OMBREL_BENCH_TMP/service-data" --listen "127.0.0.1:$port" \
  --seed none --quiet --tls-cert "$tls/server.pem" --tls-key "$tls/server-key.pem" \
  >"$OMBREL_BENCH_TMP/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 1 300); do
  curl -s -o /dev/null --cacert "$tls/ca.pem" "$origin/api/auth/get-session" && break
  kill -0 "$service_pid" 2>/dev/null || { cat "$OMBREL_BENCH_TMP/service.log" >&2; exit 1; }
  sleep 0.1
done

# OMBREL_STARTUP_PROGRAM and OMBREL_STARTUP_FLOOR put other programs in the two places, e.g. two
# builds of the program against each other to see what a change gains.
node "$here/bench.mjs" "${OMBREL_STARTUP_PROGRAM:-$build/ombrel}" \
  "${OMBREL_STARTUP_FLOOR:-$build/bench/startup/ombrel_startup_floor}" "$pairs"
