#!/usr/bin/env bash
# Prints the case list, board and peek figures of the real program (bench/ui/casework.mjs)
# against the stand-in service with the demo seed, whose first office the benchmark tops up to
# 2,000 open cases through the service's API. Needs the automation build (make build-e2e) and
# the e2e npm packages. The service's data folder is made once and kept in
# .state/bench-casework-demo (or OMBREL_BENCH_DATA). Uses the build's service port: run it under
#   flock /tmp/ombrel-e2e.lock bench/ui/casework.sh build-e2e
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build-e2e}" && pwd)

if [ -z "${OMBREL_BENCH_INSIDE:-}" ]; then
  tmp=$(mktemp -d /tmp/ombrel-bench-ui.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT
  export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
  export XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/run LANG=en_US.UTF-8 NO_AT_BRIDGE=1
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  OMBREL_BENCH_INSIDE=1 OMBREL_BENCH_TMP=$tmp xvfb-run -a -s "-screen 0 1600x1000x24" \
    dbus-run-session -- "$0" "$@" 2> >(grep -v -e portal -e pw.conf -e dbus-daemon -e atspi \
      -e 'max threads' -e '^$' >&2)
  exit $?
fi

origin=$(sed -n 's/^OMBREL_SERVICE_ORIGIN:[A-Z]*=//p' "$build/CMakeCache.txt")
port=${origin##*:}
case "$port" in '' | *[!0-9]*) port=443 ;; esac
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "bench: port $port of the service origin ($origin) is in use" >&2
  exit 1
fi

data=${OMBREL_BENCH_DATA:-$top/.state/bench-casework-demo/data}
mkdir -p "$data"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
"$build/ombrel-service" --data-dir "$data" --listen "127.0.0.1:$port" --seed demo \
  --tls-cert "$top/.state/tls/server.pem" --tls-key "$top/.state/tls/server-key.pem" \
  --password-hash min >"$OMBREL_BENCH_TMP/service.log" 2>&1 &
pids+=($!)
wd_port=$((20000 + RANDOM % 20000))
WebKitWebDriver --port="$wd_port" --host=127.0.0.1 >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 600); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$wd_port") 2>/dev/null &&
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    break
  fi
  sleep 0.2
done
# The first start seeds the data folder: wait until the accounts have their offices.
for _ in $(seq 300); do
  "$build/ombrel-service" demo-accounts --data-dir "$data" >"$OMBREL_BENCH_TMP/accounts.json" 2>/dev/null &&
    grep -q '"slug"' "$OMBREL_BENCH_TMP/accounts.json" && break
  sleep 0.5
done
OMBREL_E2E_WEBDRIVER="http://127.0.0.1:$wd_port" OMBREL_E2E_PROGRAM="$build/ombrel" \
  OMBREL_E2E_SERVICE="https://127.0.0.1:$port" OMBREL_E2E_CA="$top/.state/tls/ca.pem" \
  OMBREL_E2E_ACCOUNTS="$OMBREL_BENCH_TMP/accounts.json" \
  OMBREL_E2E_ARTIFACTS="$OMBREL_BENCH_TMP/artifacts" \
  node "$here/casework.mjs"
