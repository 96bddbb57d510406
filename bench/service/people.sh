#!/usr/bin/env bash
# Response times of the people-facing reads and the dashboard on the large office.
#
# Usage: bench/service/people.sh [BUILD_DIR] [ROUNDS]
#   Starts the service from BUILD_DIR (default build) on a free port with a data folder of
#   its own (seeded with --seed large once and kept in .state/bench-people), then asks each
#   endpoint ROUNDS times (default 30) over one kept-alive connection and prints the median
#   and the 90th percentile in milliseconds. Set OMBREL_BENCH_DATA to use another folder.
set -euo pipefail

source "$(dirname "$0")/common.sh"
rounds="${2:-30}"
data="${OMBREL_BENCH_DATA:-$root/.state/bench-people}"
start_service "${1:-build}" "$data" "${OMBREL_BENCH_PORT:-18543}" --password-hash min
base="$origin"
curl_() { curl -s --cacert "$tls/ca.pem" -b "$jar" -c "$jar" "$@"; }
office="$(office_id metro-centre)"
[[ -n "$office" ]] || { echo "no large office (was $data seeded with another seed?)" >&2; exit 1; }
person="$(curl_ "$base/api/crm/constituents/list?organizationId=$office&page=40" | python3 -c '
import json, sys
print(json.load(sys.stdin)["data"][0]["id"])')"
cases="$(curl_ "$base/api/crm/cases?organizationId=$office&status=all" | python3 -c '
import json, sys
print(len(json.load(sys.stdin)))')"
echo "office metro-centre: $cases cases; $rounds rounds each; milliseconds"

measure() {
  local name="$1" path="$2" args=()
  for _ in $(seq 1 "$rounds"); do args+=(-o /dev/null "$base$path"); done
  curl_ -w '%{time_total}\n' "${args[@]}" | python3 -c '
import statistics, sys
name = sys.argv[1]
t = sorted(float(x) * 1000 for x in sys.stdin.read().split())
t = t[1:] if len(t) > 1 else t  # the first request also pays for the TLS handshake
p90 = t[min(len(t) - 1, int(round(0.9 * (len(t) - 1))))]
print(f"{name:<28} median {statistics.median(t):7.1f}   p90 {p90:7.1f}")' "$name"
}

o="organizationId=$office"
measure "lookup (no search)" "/api/crm/constituents?$o"
measure "lookup search name" "/api/crm/constituents?$o&search=tremblay"
measure "lookup search phone" "/api/crm/constituents?$o&search=416-555"
measure "directory page 1" "/api/crm/constituents/list?$o&page=1"
measure "directory page 200" "/api/crm/constituents/list?$o&page=200"
measure "directory search" "/api/crm/constituents/list?$o&page=1&search=marie"
measure "constituent record" "/api/crm/constituents/$person?$o"
measure "constituent activity" "/api/crm/constituents/$person/activity?$o"
measure "contacts" "/api/crm/contacts?$o"
measure "channels week/8w" "/api/crm/dashboard/channels?$o&bucket=week&range=8w"
measure "channels day/6m" "/api/crm/dashboard/channels?$o&bucket=day&range=6m"
measure "keywords 8w" "/api/crm/dashboard/keywords?$o&range=8w"
measure "keywords 6m" "/api/crm/dashboard/keywords?$o&range=6m"
measure "open by age" "/api/crm/dashboard/open-by-age?$o"
measure "open by issue" "/api/crm/dashboard/open-by-issue?$o"
measure "open by staffer" "/api/crm/dashboard/open-by-staffer?$o"
measure "labels" "/api/crm/labels?$o"
measure "templates" "/api/crm/templates?$o"
