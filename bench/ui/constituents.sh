#!/usr/bin/env bash
# Speed of the constituent directory and of a constituent's page on the large office (50,000
# cases, 10,000 constituents): the real program against the stand-in service seeded with
# --seed large (data folder seeded once and kept in .state/bench-ui, or OMBREL_BENCH_DATA).
# Prints the time from the last keystroke of a directory search to its rows on screen, and
# from the answer of a 500-entry activity feed to the painted activity tab.
#
# Usage: bench/ui/constituents.sh [BUILD_DIR] [ROUNDS]
#   BUILD_DIR: an automation build (default build-e2e); the service listens on its origin's port.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build-e2e}" && pwd)
rounds=${2:-5}

if [ -z "${OMBREL_BENCH_INSIDE:-}" ]; then
  tmp=$(mktemp -d /tmp/ombrel-bench-ui.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT
  export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
  export XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/run
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  OMBREL_BENCH_INSIDE=1 xvfb-run -a -s "-screen 0 1600x1000x24" \
    dbus-run-session -- "$0" "$build" "$rounds" 2> >(grep -v -e portal -e pw.conf -e dbus-daemon \
      -e atspi -e 'max threads' -e '^$' >&2)
  exit $?
fi

origin=$(sed -n 's/^OMBREL_SERVICE_ORIGIN:[A-Z]*=//p' "$build/CMakeCache.txt")
port=${origin##*:}
case "$port" in '' | *[!0-9]*) port=443 ;; esac
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "bench: port $port of the service origin ($origin) is in use" >&2
  exit 1
fi
tls="$top/.state/tls"
data="${OMBREL_BENCH_DATA:-$top/.state/bench-ui}"
mkdir -p "$data"
[[ -f "$data/casework.db" ]] || echo "seeding the large offices into $data (once; this takes a while)..."

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -f "${service_log:-}"
}
trap cleanup EXIT
service_log=$(mktemp /tmp/ombrel-bench-ui-service.XXXXXX)
"$build/ombrel-service" --data-dir "$data" --listen "127.0.0.1:$port" --seed large --quiet \
  --tls-cert "$tls/server.pem" --tls-key "$tls/server-key.pem" --password-hash min \
  --demo-password "${OMBREL_DEMO_PASSWORD:-ombrel-demo}" >"$service_log" 2>&1 &
pids+=($!)
for _ in $(seq 1 6000); do
  curl -s -o /dev/null --cacert "$tls/ca.pem" "$origin/api/auth/get-session" && break
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$service_log" >&2; exit 1; }
  sleep 0.2
done
wd_port=$((20000 + RANDOM % 20000))
WebKitWebDriver --port="$wd_port" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$wd_port") 2>/dev/null && break
  sleep 0.1
done
node "$here/constituents.mjs" "http://127.0.0.1:$wd_port" "$build/ombrel" "$origin" "$tls/ca.pem" "$rounds"
