#!/usr/bin/env bash
# The program's private memory on three tours of its screens (bench/ui/memory.bench.mjs), on the
# demo offices; OMBREL_BENCH_SEED=large with OMBREL_BENCH_OFFICE="Metro Centre" tours the office
# of 50,000 cases instead.
#   bench/ui/memory.sh [BUILD_DIR]   (run it under flock /tmp/ombrel-e2e.lock)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
seed=${OMBREL_BENCH_SEED:-demo}
exec "$here/program.sh" "${1:-$top/build-e2e}" "$seed" \
  "${OMBREL_BENCH_DATA:-$top/.state/bench-memory-$seed/data}" "$here/memory.bench.mjs"
