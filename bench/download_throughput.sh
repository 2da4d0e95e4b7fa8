#!/bin/sh
# Builds the benchmarks and runs the download throughput comparison; the
# arguments go to the bench:
#   bench/download_throughput.sh                     one download, against the curl tool
#   bench/download_throughput.sh --manager           the same through the download manager window
#   bench/download_throughput.sh --parallel 8        8 at once, against curl --parallel and aria2c
#   bench/download_throughput.sh --manager --parallel 32
#   bench/download_throughput.sh --rows              the manager with 1,000 finished rows and with 10
#   bench/download_throughput.sh --segmented         one file over 1, 4 and 16 connections of 8 MiB/s, against aria2c
# The files go to a folder on the real disk (the build folder), never to a
# tmpfs, and are deleted afterwards.
set -e
cd "$(dirname "$0")/.."
# The peer programs come from Debian's packages, like everything else the
# project installs (the tests need neither).
missing=""
command -v curl >/dev/null 2>&1 || missing="$missing curl"
command -v aria2c >/dev/null 2>&1 || missing="$missing aria2"
if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    echo "Installing:$missing"
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
fi
BUILD=${BUILD:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANE_BENCH=ON -DVELTRANE_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target download_throughput veltrane-get -j3
# The flags first, then the folder, then any sizes given.
FLAGS=
while [ $# -gt 0 ]; do
    case "$1" in
    --manager|--rows|--segmented) FLAGS="$FLAGS $1"; shift ;;
    --parallel) FLAGS="$FLAGS $1 $2"; shift 2 ;;
    *) break ;;
    esac
done
# The manager's window is a real one: without a display, on a virtual X server.
XVFB=
[ -z "$DISPLAY" ] && [ -z "$WAYLAND_DISPLAY" ] && XVFB="xvfb-run -a -s \"-screen 0 1600x1200x24\""
eval exec $XVFB '"$BUILD/download_throughput"' $FLAGS '"$PWD/$BUILD/bench-data"' '"$@"'

