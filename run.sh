#!/usr/bin/env bash
# Builds the optimised program and starts it; arguments go to the program.
# With NALO_DEVSIM=1 the simulated device starts beside it (its addresses are
# printed first), the user's settings give the serial port COM20 (or
# NALO_DEVSIM_PORT) its pseudo-terminal, and it stops when the program ends.
# The device is the simulator's GSM modem with inputs unless
# NALO_DEVSIM_PRODUCT names another product.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake --preset release >/dev/null  # no benchmark libraries needed: see the bench preset
cmake --build --preset release -j "$(nproc)"
if [ "${NALO_DEVSIM:-0}" = 1 ]; then
  state_dir=${XDG_STATE_HOME:-$HOME/.local/state}/nalo
  mkdir -p "$state_dir"
  lines="$state_dir/devsim.lines"
  : >"$lines"
  identity=()
  if [ -n "${NALO_DEVSIM_PRODUCT:-}" ]; then
    identity=(--product "$NALO_DEVSIM_PRODUCT")
  fi
  ./build/release/simulator/nalo-devsim --tcp 127.0.0.1:0 --state "$state_dir/devsim.xml" "${identity[@]}" >"$lines" &
  sim=$!
  trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    grep -q '^tcp ' "$lines" && break
    sleep 0.1
  done
  cat "$lines"
  # The serial road: the port name NALO_DEVSIM_PORT (COM20 unless set) of
  # the program leads to the simulator's pseudo-terminal.
  pty=$(sed -n 's/^pty //p' "$lines")
  if [ -n "$pty" ]; then
    port=${NALO_DEVSIM_PORT:-COM20}
    ./scripts/serialport_setting.sh "${XDG_CONFIG_HOME:-$HOME/.config}/Nalo/Nalo.ini" "$port" "$pty"
    echo "serial port $port leads to $pty"
  fi
  ./build/release/app/nalo "$@"
else
  exec ./build/release/app/nalo "$@"
fi
