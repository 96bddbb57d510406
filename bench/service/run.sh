#!/usr/bin/env bash
# Speed of the stand-in service over TLS with keep-alive (wrk), on the large seed:
#   1. GET /api/me, many connections: requests per second (target 5,000/s or more)
#   2. GET /api/crm/cases?status=all of the 5,000-case office: median latency (target < 50 ms)
#   3. GET /api/crm/search/cases on the 50,000-case office, two words and one common word:
#      median latency (target < 30 ms)
#
# Usage: bench/service/run.sh [BUILD_DIR] [SECONDS]
#   BUILD_DIR defaults to build; SECONDS (default 10) is the length of each run. The data folder
#   (.state/bench-service, or OMBREL_BENCH_DATA) is seeded with --seed large once and kept.
set -euo pipefail

source "$(dirname "$0")/common.sh"
seconds="${2:-10}"
command -v wrk >/dev/null || { echo "wrk is needed" >&2; exit 1; }
start_service "${1:-build}" "${OMBREL_BENCH_DATA:-$root/.state/bench-service}" \
  "${OMBREL_BENCH_PORT:-18643}" --threads 64
metro="$(office_id metro-centre)"
harbour="$(office_id harbour-east)"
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
echo "case search, one common word, every view:           median ${search2} (target < 30ms)"
