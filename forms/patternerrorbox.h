// The warning box for a validation pattern that does not compile: checks
// on any thread hand the error to the GUI thread, which shows it once per
// pattern (the checks report each faulty pattern once).
#pragma once

// Installs the sink; call once at start-up, after the GUI call channel is
// open. The box's parent is the active window.
void InstallPatternErrorBox();
