#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the style of .clang-format.
# One of the checks ./test.sh runs.
#   scripts/checks.d/format.sh [files...]   (default: every tracked C++ file)
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.h' '*.hpp' '*.cpp' '*.cc')
fi
[ ${#files[@]} -gt 0 ] || exit 0
clang-format --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files in the house style"
