#!/usr/bin/env bash
# Builds tabrix and runs it on the bundled example worksheet; the listing is written to
# build/TABRIX.QVW and shown. A key given as the argument (a, b, c ...) is pressed for you.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh cmake ninja-build g++ libgtest-dev libgmock-dev
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target tabrix
cd build
if [ $# -gt 0 ]; then
  printf '%s\n' "$@" | ./tabrix ../examples/example.wk1
else
  ./tabrix ../examples/example.wk1
fi
echo
echo "--- TABRIX.QVW ---"
cat TABRIX.QVW
