#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer) and runs the XML reader target for
# a bounded time on a copy of the seed corpus; fails on a crash, a leak or a hang.
#   NALO_FUZZ_SECONDS   run time (default 60)
#   NALO_FUZZ_BUILD     build directory (default build/fuzz, the preset's)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${NALO_FUZZ_SECONDS:-60}
build=${NALO_FUZZ_BUILD:-build/fuzz}

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target fuzz_xml

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r fuzz/corpus/xml "$work/corpus"
crashes="$build/fuzz-crashes"
mkdir -p "$crashes"

status=0
"$build/fuzz/fuzz_xml" "$work/corpus" \
  -dict=fuzz/xml.dict -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=8192 -print_final_stats=1 -artifact_prefix="$crashes/" >"$work/log" 2>&1 || status=$?
tail -n 15 "$work/log"
if [ "$status" -ne 0 ]; then
  echo "fuzz_xml failed (exit $status); the failing input is in $crashes/" >&2
  exit 1
fi
echo "fuzz_xml: no failure in ${seconds}s"
