#!/usr/bin/env bash
# Rebuilds the product and PLC definition files with the generator
# (resources/tools/makedefinitions.py) on a copy of resources/, with the
# country data library hidden, and fails unless both come out exactly as
# committed; asking for the country file then must fail with a note that
# names the packages it needs, and write nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v python3 >/dev/null 2>&1; then
  echo "definitions: python3 not found, left out"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r resources/tools resources/builtin "$work/"
# A module of the same name that cannot be imported hides an installed one.
mkdir -p "$work/hide/phonenumbers"
echo 'raise ImportError("hidden by the definitions check")' >"$work/hide/phonenumbers/__init__.py"
export PYTHONPATH="$work/hide"
export PYTHONDONTWRITEBYTECODE=1
timeout 120 python3 "$work/tools/makedefinitions.py" products plc
for f in NALOProducts.xml NALOPLC.xml; do
  if ! cmp -s "$work/builtin/$f" "resources/builtin/$f"; then
    echo "definitions: $f made by the generator differs from the committed one"
    exit 1
  fi
done
status=0
note=$(timeout 120 python3 "$work/tools/makedefinitions.py" 2>&1) || status=$?
if [ "$status" -ne 1 ] || ! grep -q 'python3-phonenumbers' <<<"$note"; then
  echo "definitions: without the country data the generator must stop with a note (status $status): $note"
  exit 1
fi
for f in NALOCountries.xml languages.xml; do
  if ! cmp -s "$work/builtin/$f" "resources/builtin/$f"; then
    echo "definitions: the refused run changed $f"
    exit 1
  fi
done
echo "definitions: products and PLC rebuilt as committed; the country file asks for its packages"
