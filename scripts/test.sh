#!/usr/bin/env bash
# Builds tabrix and its tests and runs them (build dir: build/).
set -euo pipefail
cd "$(dirname "$0")/.."
# nlohmann-json3-dev: the JSON parser of the tests; groff-base: the manual page lint; dpkg-dev and file: the Debian package and its Depends.
bash scripts/deps.sh cmake ninja-build g++ libgtest-dev libgmock-dev nlohmann-json3-dev groff-base dpkg-dev file
cmake -S . -B build -G Ninja -DTABRIX_WERROR=ON ${TABRIX_CMAKE_ARGS:-} >/dev/null
cmake --build build
cd build && ctest --output-on-failure -j"$(nproc)"
