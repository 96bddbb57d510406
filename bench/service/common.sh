# Shared by the service benchmarks (sourced): starts the service of a build tree on the large
# seed with a data folder that is seeded once and kept, signs the demo admin in, and stops the
# service on exit.
#   start_service <build dir> <data folder> <port> [more service flags...]
# Sets root, tls, origin (https://localhost:<port>), pid, log, jar (cookie jar) and cookie
# ("ombrel_session=…"). api <path> [curl flags] GETs a path with the session; office_id <slug>
# answers the id of an office.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tls="$root/.state/tls"
password="${OMBREL_DEMO_PASSWORD:-ombrel-demo}"

start_service() {
  local build="$1" data="$2" port="$3"
  shift 3
  [[ "$build" = /* ]] || build="$root/$build"
  local service="$build/ombrel-service"
  [[ -x "$service" ]] || { echo "no service at $service (build it first)" >&2; exit 1; }
  [[ -f "$tls/ca.pem" ]] || { echo "no TLS material in $tls (run scripts/setup.sh)" >&2; exit 1; }
  for tool in curl python3; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
  done
  mkdir -p "$data"
  log="$(mktemp)"
  jar="$(mktemp)"
  trap 'stop_service' EXIT
  [[ -f "$data/casework.db" ]] || echo "seeding the large offices into $data (once; this takes a while)..."
  "$service" --data-dir "$data" --listen "127.0.0.1:$port" --seed large --quiet \
    --tls-cert "$tls/server.pem" --tls-key "$tls/server-key.pem" \
    --demo-password "$password" "$@" >"$log" 2>&1 &
  pid=$!
  origin="https://localhost:$port"
  for _ in $(seq 1 3000); do
    curl -s -o /dev/null --cacert "$tls/ca.pem" "$origin/api/auth/get-session" && break
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.2
  done
  curl -s --cacert "$tls/ca.pem" -c "$jar" -H 'content-type: application/json' \
    -d "{\"email\":\"maya.chen@ombrel.test\",\"password\":\"$password\"}" \
    "$origin/api/auth/sign-in/email" >/dev/null
  cookie="$(awk '$6 == "ombrel_session" { print "ombrel_session=" $7 }' "$jar")"
  [[ -n "$cookie" ]] || { echo "sign-in failed" >&2; exit 1; }
}

stop_service() {
  [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -f "${log:-}" "${jar:-}"
}

api() {
  local path="$1"
  shift
  curl -s --cacert "$tls/ca.pem" -b "$jar" "$@" "$origin$path"
}

office_id() {
  api /api/me | python3 -c "
import json, sys
print(next((o['id'] for o in json.load(sys.stdin)['organizations'] if o['slug'] == sys.argv[1]), ''))" "$1"
}
