// The program-wide select-on-focus flag of selection items: when on, a
// selection item selects its whole text when it takes the focus. On until
// the main view has read the window settings of the bundle.
#pragma once

bool SelectOnFocus();
void SetSelectOnFocus(bool on);
