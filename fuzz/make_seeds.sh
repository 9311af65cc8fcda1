#!/usr/bin/env bash
# Builds the seed inputs of the fuzz targets in OUT (made afresh):
#   OUT/run    worksheets behind the prefix of fuzz_run (range key, typed range, NUL):
#              every worksheet of the sample corpus with the keys A, B (a typed range)
#              and C (the first named range, where there is one), and the damaged-sheet
#              fixtures of the tests, written by the fuzz_seeds program
#   OUT/range  typed ranges for fuzz_range
# Usage: make_seeds.sh OUT FUZZ_SEEDS_PROGRAM [CORPUS_DIR]
# CORPUS_DIR defaults to ../shared/corpus beside the source tree; a missing corpus only
# leaves its seeds out.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: make_seeds.sh OUT FUZZ_SEEDS_PROGRAM [CORPUS_DIR]}
seeds_program=${2:?usage: make_seeds.sh OUT FUZZ_SEEDS_PROGRAM [CORPUS_DIR]}
corpus=${3:-$here/../../shared/corpus}

rm -rf "$out"
mkdir -p "$out/run" "$out/range"
"$seeds_program" "$out/run" >/dev/null

if [ -d "$corpus" ]; then
  n=0
  while IFS= read -r -d '' f; do
    base=$(basename "$f")
    n=$((n + 1))
    { printf 'A\0'; cat "$f"; } >"$out/run/corpus-$n-A-$base"
    { printf 'BB2..D20\0'; cat "$f"; } >"$out/run/corpus-$n-B-$base"
    { printf 'C\0'; cat "$f"; } >"$out/run/corpus-$n-C-$base"
  done < <(find "$corpus" -type f \( -iname '*.wk1' -o -iname '*.wks' \) -print0 | sort -z)
  echo "seeds: $n corpus worksheets from $corpus"
else
  echo "seeds: no corpus at $corpus, fixtures only"
fi

i=0
for t in a1..h20 B3:IV10 AA1.AB2 A1B2 AB12 B12 iv8192 A0..B99999999 '' x 12 hello A1..B \
  ..12..B2 A1..2 IV1..A8192 ZZ99999..A1 '\\\\' 'A1:::::::::::::::::B2'; do
  i=$((i + 1))
  printf '%s' "$t" >"$out/range/typed-$i"
done
echo "seeds: $(ls "$out/run" | wc -l) run inputs, $(ls "$out/range" | wc -l) range inputs"
