#!/usr/bin/env bash
# Speed of the stand-in service over TLS with keep-alive (wrk), on the large seed:
#   1. GET /api/me, many connections: requests per second (target 5,000/s or more)
#   2. GET /api/crm/cases?status=all of the 5,000-case office: median latency (target < 50 ms)
#   3. GET /api/crm/search/cases on the 50,000-case office: median latency (target < 30 ms)
#
# Usage: bench/service/run.sh [BUILD_DIR] [SECONDS]
#   BUILD_DIR defaults to build; SECONDS (default 10) is the length of each run. The data folder
#   (.state/bench-service, or OMBREL_BENCH_DATA) is seeded with --seed large once and kept.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-build}"
seconds="${2:-10}"
[[ "$build" = /* ]] || build="$root/$build"
service="$build/ombrel-service"
tls="$root/.state/tls"
data="${OMBREL_BENCH_DATA:-$root/.state/bench-service}"
port="${OMBREL_BENCH_PORT:-18643}"
password="${OMBREL_DEMO_PASSWORD:-ombrel-demo}"
origin="https://localhost:$port"

[[ -x "$service" ]] || { echo "no service at $service (build it first)" >&2; exit 1; }
[[ -f "$tls/ca.pem" ]] || { echo "no TLS material in $tls (run scripts/setup.sh)" >&2; exit 1; }
for tool in wrk curl python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

mkdir -p "$data"
log="$(mktemp)"
jar="$(mktemp)"
cleanup() {
  [[ -n "${pid:-}" ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -f "$log" "$jar"
}
trap cleanup EXIT

[[ -f "$data/casework.db" ]] || echo "seeding the large offices into $data (once)..."
"$service" --data-dir "$data" --listen "127.0.0.1:$port" --seed large --quiet \
  --tls-cert "$tls/server.pem" --tls-key "$tls/server-key.pem" \
  --demo-password "$password" --threads 64 >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  curl -s -o /dev/null --cacert "$tls/ca.pem" "$origin/api/auth/get-session" && break
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.2
done

curl -s --cacert "$tls/ca.pem" -c "$jar" -H 'content-type: application/json' \
  -d "{\"email\":\"maya.chen@ombrel.test\",\"password\":\"$password\"}" \
  "$origin/api/auth/sign-in/email" >/dev/null
cookie="$(awk '$6 == "ombrel_session" { print "ombrel_session=" $7 }' "$jar")"
[[ -n "$cookie" ]] || { echo "sign-in failed" >&2; exit 1; }

org() {
  curl -s --cacert "$tls/ca.pem" -H "Cookie: $cookie" "$origin/api/me" |
    python3 -c "import json,sys; print(next(o['id'] for o in json.load(sys.stdin)['organizations'] if o['slug']=='$1'))"
}
metro="$(org metro-centre)"
harbour="$(org harbour-east)"
count="$(curl -s --cacert "$tls/ca.pem" -H "Cookie: $cookie" \
  "$origin/api/crm/cases?organizationId=$harbour&status=all" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)))')"

# wrk's TLS does not check the certificate; the service is local.
median() { awk '/^ +50%/ { print $2 }'; }
rps() { awk '/^Requests\/sec/ { print $2 }'; }

echo "ombrel-service benchmark ($(nproc) cores, ${seconds}s per run, TLS, keep-alive)"
me_rps="$(wrk -t2 -c32 -d"${seconds}s" -H "Cookie: $cookie" "$origin/api/me" | rps)"
echo "GET /api/me, 32 connections:                        ${me_rps} requests/s (target >= 5000)"
list="$(wrk -t1 -c1 -d"${seconds}s" --latency -H "Cookie: $cookie" \
  "$origin/api/crm/cases?organizationId=$harbour&status=all" | median)"
echo "GET ${count} cases with status=all, one connection:  median ${list} (target < 50ms)"
search="$(wrk -t1 -c1 -d"${seconds}s" --latency -H "Cookie: $cookie" \
  "$origin/api/crm/search/cases?organizationId=$metro&q=passport+renewal&view=all_open" | median)"
echo "case search on the 50,000-case office:              median ${search} (target < 30ms)"
search2="$(wrk -t1 -c1 -d"${seconds}s" --latency -H "Cookie: $cookie" \
  "$origin/api/crm/search/cases?organizationId=$metro&q=pension" | median)"
echo "case search, one common word, every view:           median ${search2}"
