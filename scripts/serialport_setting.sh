#!/usr/bin/env bash
# Gives a serial port name of the program a device path in the user's
# settings: section [SerialPorts], value COMn=PATH (what the program reads at
# start-up). Every other line of the settings file stays as it is.
#
#   scripts/serialport_setting.sh SETTINGS_FILE COMn PATH
set -euo pipefail
if [ $# -ne 3 ] || ! [[ "$2" =~ ^COM([1-9]|1[0-9]|2[0-4])$ ]]; then
  echo "usage: $0 SETTINGS_FILE COM1..COM24 DEVICE_PATH" >&2
  exit 2
fi
file=$1 name=$2 path=$3
mkdir -p "$(dirname "$file")"
[ -f "$file" ] || : >"$file"
tmp=$(mktemp "$file.XXXXXX")
awk -v name="$name" -v path="$path" '
  function put() { if (!done) { print name "=" path; done = 1 } }
  /^\[.*\][ \t\r]*$/ {
    if (inside) put()
    inside = ($0 ~ /^\[SerialPorts\][ \t\r]*$/)
    print
    next
  }
  inside && index($0, name "=") == 1 { put(); next }
  inside && /^[ \t\r]*$/ { put() }
  { print }
  END {
    if (inside) put()
    if (!done) { print ""; print "[SerialPorts]"; print name "=" path }
  }
' "$file" >"$tmp"
mv "$tmp" "$file"
