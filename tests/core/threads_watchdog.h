// Moved to tests/support/watchdog.h; kept so that older includes still build.
#pragma once
#include "tests/support/watchdog.h"
