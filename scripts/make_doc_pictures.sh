#!/usr/bin/env bash
# Makes the pictures of the documents (docs/pictures/) again from the
# current program: the window tests that show those windows leave their
# review pictures (NALO_SCREENSHOTS) in a fresh folder, and the ones the
# documents use are copied over, with the colours reduced to a palette as
# the documents keep them. The next build makes the PDF files anew.
#
#   scripts/make_doc_pictures.sh [BUILD_DIR]     (default: build/test)
#
# BUILD_DIR must hold a build of the tests (cmake --preset test, then
# cmake --build --preset test).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
export QT_QPA_PLATFORM=offscreen NALO_SCREENSHOTS="$shots/pictures" XDG_CONFIG_HOME="$shots/config"

# A test program and the tests of it that leave the pictures.
run() {
  local program="$build/tests/$1"
  [ -x "$program" ] || { echo "make_doc_pictures: $program is not built" >&2; exit 1; }
  if ! "$program" --gtest_filter="$2" >"$shots/run.log" 2>&1; then
    cat "$shots/run.log" >&2
    echo "make_doc_pictures: $program failed" >&2
    exit 1
  fi
}
run modules/process_review/modules_process_review_tests 'Languages/PlcReview.EachWiringPictureShowsOnTheBusFormOfItsSystem/*'
run modules/contacts_review/modules_contacts_review_tests 'Languages/Review.ContactFormAndList/*'
run modules/alarms_review/modules_alarms_review_tests 'Languages/Review.AnIntegerAlarmWithAConfirmedCascade/*'
# The main window in German, connected over TCP/IP: the last steps of the
# main road.
run app/app_tests 'MainRoadTest.AProjectGoesFromTheDeviceIntoAFileAndBackIntoTheDevice'

# The review picture (a shell pattern) a document picture is made of; a
# form ("trim") loses the empty room around it, all but a narrow margin.
take() {
  local found trim=()
  found=$(ls "$shots"/pictures/$1 2>/dev/null | tail -n 1 || true)
  [ -n "$found" ] || { echo "make_doc_pictures: no review picture $1" >&2; exit 1; }
  [ "${3:-}" = trim ] && trim=(-trim +repage -bordercolor white -border 6)
  convert "$found" "${trim[@]}" -strip -colors 256 "PNG8:docs/pictures/$2"
  echo "docs/pictures/$2 from $(basename "$found")"
}
take 'mainroad-*-language-de.png' main_de.png
take addressbook_contact_form_de.png addressbook_contact_form_de.png trim
take alarm_integer_cascade_de.png alarm_integer_cascade_de.png trim
take plc_wiring_fx_de.png plc_wiring_fx_de.png trim
take plc_wiring_fx_en.png plc_wiring_fx_en.png trim
