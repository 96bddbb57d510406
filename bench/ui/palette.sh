#!/usr/bin/env bash
# Prints the command palette figures of the real program (bench/ui/palette.bench.mjs) against
# the stand-in service with the large seed (its office of 50,000 cases). Needs the automation
# build (make build-e2e) and the e2e npm packages. The service's data folder is made once and kept in
# .state/bench-palette (or OMBREL_BENCH_DATA). Uses the build's service port: run it under
#   flock /tmp/ombrel-e2e.lock bench/ui/palette.sh build-e2e
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
exec "$here/program.sh" "${1:-$top/build-e2e}" large \
  "${OMBREL_BENCH_DATA:-$top/.state/bench-palette/data}" "$here/palette.bench.mjs"
