// Named variants of what the simulated device reports in its system tree:
// its firmware version, its product and its GSM signal quality.  The
// device settings tests and `nalo-devsim --scenario NAME` pick one by name.
#pragma once

#include <string>
#include <vector>

#include "simulator/station.h"

struct SimSystemScenario {
    const char* name;
    const char* description;
    void (*apply)(SimIdentity& identity);
};

// Every scenario, in the order `--help` lists them:
//   firmware-equal, firmware-lower, firmware-greater, firmware-missing;
//   product-known, product-unknown, product-empty;
//   gsm-99, gsm-0, gsm-15, gsm-31, gsm-50, gsm-absent.
const std::vector<SimSystemScenario>& SimSystemScenarios();

// Applies the scenario of that name to the identity; false (identity
// unchanged) for a name that is none of them.
bool ApplySimSystemScenario(const std::string& name, SimIdentity& identity);
