#!/usr/bin/env bash
# Prints start-up, bridge and memory figures of the program. Needs a build tree configured with
# -DOMBREL_AUTOMATION=ON and the C++ tests (for the small HTTPS service), e.g.
#   cmake -S . -B build-shell -G Ninja -DOMBREL_AUTOMATION=ON -DOMBREL_EXTRA_CA=$PWD/.state/tls/ca.pem
#   cmake --build build-shell --target ombrel ombrel_test_service
#   bench/shell/run.sh build-shell
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run.sh <build dir>}" && pwd)

if [ -z "${OMBREL_BENCH_INSIDE:-}" ]; then
  tmp=$(mktemp -d /tmp/ombrel-bench.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT
  export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
  export XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/run
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  OMBREL_BENCH_INSIDE=1 xvfb-run -a -s "-screen 0 1600x1000x24" \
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

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -f "${service_log:-}"
}
trap cleanup EXIT
service_log=$(mktemp /tmp/ombrel-bench-service.XXXXXX)
"$build/host/shell/ombrel_test_service" "$top/.state/tls/server.pem" \
  "$top/.state/tls/server-key.pem" "$port" >"$service_log" 2>&1 &
pids+=($!)
wd_port=$((20000 + RANDOM % 20000))
WebKitWebDriver --port="$wd_port" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$wd_port") 2>/dev/null &&
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    break
  fi
  sleep 0.1
done
NODE_EXTRA_CA_CERTS="$top/.state/tls/ca.pem" \
  node "$here/bench.mjs" "http://127.0.0.1:$wd_port" "$build/ombrel" "$origin" "$service_log"
