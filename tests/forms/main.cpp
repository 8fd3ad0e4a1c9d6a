/*
 * Runs the form tests through RunGuiTests and returns its result.
 */
#include "tests/shell/gui_test_main.h"

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
