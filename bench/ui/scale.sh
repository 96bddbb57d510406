#!/usr/bin/env bash
# Prints the large-office figures of the real program (bench/ui/scale.bench.mjs): sign-in to a
# painted board, board search, drag frames and the web process's memory, on the office of 50,000
# cases of the large seed. Its data folder (.state/bench-scale, or OMBREL_BENCH_DATA) starts as a
# copy of the palette benchmark's when that exists (seeding the large offices takes a while),
# since the benchmark reorders the offices in it. Needs the automation build (make build-e2e) and
# the e2e npm packages. Uses the build's service port: run it under
#   flock /tmp/ombrel-e2e.lock bench/ui/scale.sh build-e2e
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
data=${OMBREL_BENCH_DATA:-$top/.state/bench-scale/data}
seeded=$top/.state/bench-palette/data
if [[ ! -f "$data/casework.db" && -f "$seeded/casework.db" ]]; then
  mkdir -p "$(dirname "$data")"
  rm -rf "$data"
  cp -a "$seeded" "$data"
fi
mkdir -p "$data"
export OMBREL_BENCH_DATA_DIR=$data
exec "$here/program.sh" "${1:-$top/build-e2e}" large "$data" "$here/scale.bench.mjs"
