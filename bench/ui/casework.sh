#!/usr/bin/env bash
# Prints the case list, board and peek figures of the real program (bench/ui/casework.mjs)
# against the stand-in service with the demo seed, whose first office the benchmark tops up to
# 2,000 open cases through the service's API. Needs the automation build (make build-e2e) and
# the e2e npm packages. The service's data folder is made once and kept in
# .state/bench-casework-demo (or OMBREL_BENCH_DATA). Uses the build's service port: run it under
#   flock /tmp/ombrel-e2e.lock bench/ui/casework.sh build-e2e
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
exec "$here/program.sh" "${1:-$top/build-e2e}" demo \
  "${OMBREL_BENCH_DATA:-$top/.state/bench-casework-demo/data}" "$here/casework.mjs"
