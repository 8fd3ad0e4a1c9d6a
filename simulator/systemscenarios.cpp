/*
 * Keeps a fixed table of named changes to a device identity and applies the one whose name is
 * asked for. Each entry's function sets or clears a single field and leaves the others as the
 * caller had them, so scenarios for different fields can be applied one after another, while for
 * the same field the last one wins.
 */
#include "simulator/systemscenarios.h"

namespace {

// A known product of each kind the scenarios need.
constexpr const char* kKnownProduct = "DG-100";
constexpr const char* kUnknownProduct = "ZZ-999";

}  // namespace

const std::vector<SimSystemScenario>& SimSystemScenarios()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The lambdas must capture nothing, since `apply` is a plain function pointer.
    static const std::vector<SimSystemScenario> scenarios = {
        {"firmware-equal", "firmware 2.0.0.0, the lowest the program accepts",
         [](SimIdentity& id) { id.firmware = std::string("2.0.0.0"); }},
        {"firmware-lower", "firmware 1.9.9.9, older than accepted",
         [](SimIdentity& id) { id.firmware = std::string("1.9.9.9"); }},
        {"firmware-greater", "firmware 2.1.0.0, newer than known",
         [](SimIdentity& id) { id.firmware = std::string("2.1.0.0"); }},
        {"firmware-missing", "no firmware version in the tree", [](SimIdentity& id) { id.firmware.clear(); }},
        {"product-known", "a modem of the shipped product file", [](SimIdentity& id) { id.product = kKnownProduct; }},
        {"product-unknown", "a modem no product file lists", [](SimIdentity& id) { id.product = kUnknownProduct; }},
        {"product-empty", "an empty product in slot Modem0", [](SimIdentity& id) { id.product.clear(); }},
        {"gsm-99", "GSM quality 99 (not known)", [](SimIdentity& id) { id.gsmQuality = std::string("99"); }},
        {"gsm-0", "GSM quality 0", [](SimIdentity& id) { id.gsmQuality = std::string("0"); }},
        {"gsm-15", "GSM quality 15", [](SimIdentity& id) { id.gsmQuality = std::string("15"); }},
        {"gsm-31", "GSM quality 31", [](SimIdentity& id) { id.gsmQuality = std::string("31"); }},
        {"gsm-50", "GSM quality 50 (out of range)", [](SimIdentity& id) { id.gsmQuality = std::string("50"); }},
        {"gsm-absent", "a GSM tree without a quality", [](SimIdentity& id) { id.gsmQuality.clear(); }},
    };
    return scenarios;
}

bool ApplySimSystemScenario(const std::string& name, SimIdentity& identity)
{
    for (const SimSystemScenario& s : SimSystemScenarios()) {
        // `name` is a std::string, so this compares the text and not the pointers; case counts.
        if (name == s.name) {
            s.apply(identity);
            return true;
        }
    }
    return false;
}
