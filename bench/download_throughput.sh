#!/bin/sh
# Builds the benchmarks and runs the download throughput comparison against
# the curl tool (with --manager first: through the download manager window).
# The files go to a folder on the real disk (the build folder), never to a
# tmpfs, and are deleted afterwards.
set -e
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BENCH=ON -DVELTRANE_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target download_throughput -j8
# --manager first: the download goes through the download manager window.
MODE=
if [ "$1" = "--manager" ]; then MODE=--manager; shift; fi
exec "$BUILD/download_throughput" $MODE "$PWD/$BUILD/bench-data" "$@"
