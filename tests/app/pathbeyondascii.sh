#!/usr/bin/env bash
# The tests that hand the program paths of the build, run once more with the
# build folder, and the folder of a test program, reached through paths that
# hold a space and "ü" (as a checkout in a user's "Büro" folder): the
# program's path texts are single-byte inside, the disk's names UTF-8.
#   pathbeyondascii.sh APP_TESTS PLATFORM_TESTS BUILD_DIR
set -euo pipefail
app=$1
platform=$2
build=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/nalo ü XXXXXX")
trap 'rm -rf "$work"' EXIT
# The build folder through a link: the paths of the programs and of the
# documents beside them follow it (NALO_TEST_BUILD_DIR).
ln -s "$build" "$work/build ü"
# The program's own folder is the one the system names for the executable,
# which resolves links: a hard link of the test program (or a copy).
mkdir "$work/bin ü"
ln "$platform" "$work/bin ü/platform_tests" 2>/dev/null || cp "$platform" "$work/bin ü/platform_tests"
failed=0
"$work/bin ü/platform_tests" --gtest_filter='ProgramDirectoryTest.*:FilesTest.*' || failed=1
NALO_TEST_BUILD_DIR="$work/build ü" "$app" --gtest_filter='DocumentationTest.*' || failed=1
exit "$failed"
