#!/usr/bin/env bash
# Runs one benchmark script against the real program: the stand-in service on the build's
# service port with the given seed (its data folder made once and kept), WebKitWebDriver, and
# Xvfb inside a D-Bus session with HOME and the XDG folders in a temporary folder. The script
# gets the e2e harness's environment (OMBREL_E2E_*), so it can use e2e/lib.
#   bench/ui/program.sh <build> <demo|large> <data folder> <script.mjs> [script arguments...]
# Uses the build's service port: run it under flock /tmp/ombrel-e2e.lock.
# OMBREL_WD_LOG=<file> keeps what WebKitWebDriver and the program print (with JSC_logGC=1 in the
# environment, the web process's collections and the heap left after each).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
seed=$2 data=$3 script=$4
shift 4

if [ -z "${OMBREL_BENCH_INSIDE:-}" ]; then
  tmp=$(mktemp -d /tmp/ombrel-bench-ui.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT
  export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
  export XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/run LANG=en_US.UTF-8 NO_AT_BRIDGE=1
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$XDG_CACHE_HOME" \
    "$XDG_RUNTIME_DIR" "$tmp/downloads"
  chmod 700 "$XDG_RUNTIME_DIR"
  echo "XDG_DOWNLOAD_DIR=\"$tmp/downloads\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
  OMBREL_BENCH_INSIDE=1 OMBREL_BENCH_TMP=$tmp xvfb-run -a -s "-screen 0 1600x1000x24" \
    dbus-run-session -- "$0" "$build" "$seed" "$data" "$script" "$@" 2> >(grep -v -e portal \
      -e pw.conf -e dbus-daemon -e atspi -e 'max threads' -e '^$' >&2)
  exit $?
fi

origin=$(sed -n 's/^OMBREL_SERVICE_ORIGIN:[A-Z]*=//p' "$build/CMakeCache.txt")
port=${origin##*:}
case "$port" in '' | *[!0-9]*) port=443 ;; esac
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "bench: port $port of the service origin ($origin) is in use" >&2
  exit 1
fi

mkdir -p "$data"
[[ -f "$data/casework.db" ]] || echo "seeding the $seed offices into $data (once)..."
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
"$build/ombrel-service" --data-dir "$data" --listen "127.0.0.1:$port" --seed "$seed" \
  --tls-cert "$top/.state/tls/server.pem" --tls-key "$top/.state/tls/server-key.pem" \
  --password-hash min >"$OMBREL_BENCH_TMP/service.log" 2>&1 &
pids+=($!)
wd_port=$((20000 + RANDOM % 20000))
WebKitWebDriver --port="$wd_port" --host=127.0.0.1 >"${OMBREL_WD_LOG:-/dev/null}" 2>&1 &
pids+=($!)
for _ in $(seq 6000); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$wd_port") 2>/dev/null &&
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    break
  fi
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$OMBREL_BENCH_TMP/service.log" >&2; exit 1; }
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
  OMBREL_E2E_ARTIFACTS="$OMBREL_BENCH_TMP/artifacts" OMBREL_SERVICE_PID="${pids[0]}" \
  OMBREL_BENCH_DOWNLOADS="$OMBREL_BENCH_TMP/downloads" \
  node "$script" "$@"
