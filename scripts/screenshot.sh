#!/usr/bin/env bash
# Starts the program under a virtual X server (Xvfb), waits until its main
# window is up, saves a picture of the screen and closes the program again
# (as by its close button). For a person to look at; not a test.
#
#   scripts/screenshot.sh [out.png] [project file]
#
# NALO_PROGRAM names the program (default: the release build, built when
# missing); NALO_SHOT_WAIT the seconds to wait before the picture (5).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
out=${1:-${TMPDIR:-/tmp}/nalo-screenshot.png}
project=${2:-}
program=${NALO_PROGRAM:-build/release/app/nalo}
if [ ! -x "$program" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j 4 --target nalo
fi
wait_s=${NALO_SHOT_WAIT:-5}

work=$(mktemp -d)
xvfb_pid=""
nalo_pid=""
cleanup() {
  [ -n "$nalo_pid" ] && kill "$nalo_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number, and the server with a screen the size of a laptop's.
display=""
for n in $(seq 90 120); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "screenshot: no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

# The program's own user settings live in the scratch folder, so that the
# picture shows a first start and the user's settings stay untouched.
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
DISPLAY=$display XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  "$program" ${project:+"$project"} >"$work/nalo.log" 2>&1 &
nalo_pid=$!
sleep "$wait_s"
if ! kill -0 "$nalo_pid" 2>/dev/null; then
  echo "screenshot: the program ended early:" >&2
  cat "$work/nalo.log" >&2
  exit 1
fi
DISPLAY=$display import -window root "$out"
echo "screenshot: $out"

# Closed as by its close button; bounded.
kill -TERM "$nalo_pid"
for _ in $(seq 1 100); do kill -0 "$nalo_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$nalo_pid" 2>/dev/null; then
  echo "screenshot: the program did not close; stopped" >&2
  kill -KILL "$nalo_pid" 2>/dev/null || true
fi
wait "$nalo_pid" 2>/dev/null || true
nalo_pid=""
