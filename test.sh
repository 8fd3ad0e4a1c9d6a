#!/usr/bin/env bash
# Builds the test preset (AddressSanitizer + UBSan), runs the bounded checks
# of scripts/checks.d and every test. Arguments go to CTest:
#   ./test.sh -L core            ./test.sh -R Xml --output-on-failure
# NALO_FUZZ_SECONDS=0 leaves the fuzz check out.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
jobs=$(nproc)
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
# The same settings as the test preset's environment (CMakePresets.json),
# for the checks below; CTest takes them from the preset.
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME="$PWD/build/test/test-user"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Further bounded checks (fuzzing and the like) live in scripts/checks.d.
for check in scripts/checks.d/*.sh; do
  [ -e "$check" ] || continue
  if [ "${NALO_FUZZ_SECONDS:-}" = 0 ] && [ "$(basename "$check")" = fuzz.sh ]; then
    echo "== $check: left out (NALO_FUZZ_SECONDS=0)"
    continue
  fi
  echo "== $check"
  bash "$check"
done
ctest --preset test -j "$jobs" "$@"
