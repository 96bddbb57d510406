#!/usr/bin/env bash
# The working-day soak (bench/soak/soak.mjs): a day of casework compressed into
# OMBREL_SOAK_MINUTES minutes (30 by default) against the stand-in service with the demo seed,
# one line a minute and a summary beside the targets. Not part of `make test` or `make bench`.
# OMBREL_SOAK_ONLY (kinds, comma-separated, e.g. "drag,peek") keeps the day to those kinds.
# Needs the automation build (make build-e2e) and the e2e npm packages.
# The service's data folder (.state/bench-soak/data, or OMBREL_BENCH_DATA) is deleted before each
# run and seeded afresh by the harness (half a second), so the notes, calls, moves and documents
# of one day do not pile up into the next. Uses the build's service port: run it under
#   flock /tmp/ombrel-e2e.lock bench/soak/run.sh build-e2e
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${1:-$top/build-e2e}
data=${OMBREL_BENCH_DATA:-$top/.state/bench-soak/data}
# Only a folder this script made (or an empty one) is deleted.
if [[ -e "$data" && ! -f "$data/casework.db" && -n "$(ls -A "$data" 2>/dev/null)" ]]; then
  echo "soak: $data holds something other than a service data folder; not deleting it" >&2
  exit 1
fi
rm -rf "$data"
exec "$top/bench/ui/program.sh" "$build" demo "$data" "$here/soak.mjs"
