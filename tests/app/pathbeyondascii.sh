#!/usr/bin/env bash
# The tests that hand the program paths of the checkout, run once more with
# the source folder, the build folder, the folder of a test program and the
# working folder reached through paths that hold a space and "ü" (as a
# checkout in a user's "Büro" folder): the program's path texts are
# single-byte inside, the disk's names UTF-8.
#   pathbeyondascii.sh SOURCE_DIR BUILD_DIR PLATFORM_TESTS [TESTS FILTER]...
set -euo pipefail
source=$1
build=$2
platform=$3
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/nalo ü XXXXXX")
trap 'rm -rf "$work"' EXIT
# The source and build folders through links: the paths of the shipped
# files, of the programs and of the documents beside them follow them
# (NALO_TEST_SOURCE_DIR, NALO_TEST_BUILD_DIR).
ln -s "$source" "$work/source ü"
ln -s "$build" "$work/build ü"
mkdir "$work/working ü"
# The program's own folder is the one the system names for the executable,
# which resolves links: a hard link of a test program (or a copy).
mkdir "$work/bin ü"
ln "$platform" "$work/bin ü/platform_tests" 2>/dev/null || cp "$platform" "$work/bin ü/platform_tests"
failed=0
cd "$work/working ü"
"$work/bin ü/platform_tests" || failed=1
export NALO_TEST_SOURCE_DIR="$work/source ü" NALO_TEST_BUILD_DIR="$work/build ü"
# Each test in a process of its own, as CTest runs them.
while [ $# -ge 2 ]; do
  suite=
  while IFS= read -r line; do
    case "$line" in
      "  "*) name=${line#  }; "$1" --gtest_filter="$suite${name%%  #*}" || failed=1 ;;
      [A-Za-z]*) suite=$line ;;
    esac
  done < <("$1" --gtest_list_tests --gtest_filter="$2")
  shift 2
done
exit "$failed"
