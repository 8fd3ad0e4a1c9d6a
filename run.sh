#!/usr/bin/env bash
# Builds the optimised program and starts it; arguments go to the program.
# With NALO_DEVSIM=1 the simulated device starts beside it (its addresses are
# printed first) and stops when the program ends.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake --preset release >/dev/null  # no benchmark libraries needed: see the bench preset
cmake --build --preset release -j "$(nproc)"
if [ "${NALO_DEVSIM:-0}" = 1 ]; then
  state_dir=${XDG_STATE_HOME:-$HOME/.local/state}/nalo
  mkdir -p "$state_dir"
  ./build/release/simulator/nalo-devsim --tcp 127.0.0.1:0 --state "$state_dir/devsim.xml" &
  sim=$!
  trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
  sleep 0.5
  ./build/release/app/nalo "$@"
else
  exec ./build/release/app/nalo "$@"
fi
