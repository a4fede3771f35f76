#!/bin/sh
# Installs what is missing, builds Sorvane and starts it.
set -eu
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSV_TESTS=OFF -DSV_BENCH=OFF
cmake --build build/release -j "$(nproc)"
if [ -x build/release/app/sorvane ]; then
    exec build/release/app/sorvane "$@"
fi
echo "the Sorvane program is not built yet; the libraries are in build/release" >&2
exit 1
