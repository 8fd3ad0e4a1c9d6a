#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer) and runs every fuzz target for a
# bounded time on a copy of its seed corpus (fuzz/corpus/<name>/); fails on a
# crash, a leak or a hang.
#   NALO_FUZZ_SECONDS   total run time, split evenly among the targets
#                       (default 60; 0 skips the fuzzing and its build)
#   NALO_FUZZ_BUILD     build directory (default build/fuzz, the preset's)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${NALO_FUZZ_SECONDS:-60}
build=${NALO_FUZZ_BUILD:-build/fuzz}

# Target name (fuzz_<name>) and its dictionary, if any.
targets=(xml frames project definitions)
declare -A dictionaries=([xml]=fuzz/xml.dict [project]=fuzz/xml.dict [definitions]=fuzz/xml.dict)

if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "NALO_FUZZ_SECONDS must be a whole number of seconds, not '$seconds'" >&2
  exit 2
fi
if [ "$seconds" -eq 0 ]; then
  echo "fuzz: skipped (NALO_FUZZ_SECONDS=0)"
  exit 0
fi
share=$((seconds / ${#targets[@]}))
[ "$share" -ge 1 ] || share=1

cmake --preset fuzz -B "$build" >/dev/null
# The preset's whole build, as a user runs it: the fuzz targets and what
# they link.
cmake --build "$build"
for name in "${targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$name" ] || { echo "fuzz: the preset's build made no fuzz_$name" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
crashes="$build/fuzz-crashes"
mkdir -p "$crashes"

failed=()
for name in "${targets[@]}"; do
  cp -r "fuzz/corpus/$name" "$work/$name"
  options=(-max_total_time="$share" -timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1
           -artifact_prefix="$crashes/$name-")
  [ -n "${dictionaries[$name]:-}" ] && options+=(-dict="${dictionaries[$name]}")
  status=0
  "$build/fuzz/fuzz_$name" "$work/$name" "${options[@]}" >"$work/$name.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$work/$name.log"
    echo "fuzz_$name failed (exit $status); the failing input is in $crashes/" >&2
    failed+=("$name")
  else
    echo "fuzz_$name: no failure in ${share}s ($(grep -o 'Done [0-9]* runs' "$work/$name.log" || echo 'runs unknown'))"
  fi
done
[ ${#failed[@]} -eq 0 ] || exit 1
