// The named system trees of the simulated device: each scenario changes the
// one value it is named for in the answer to a Get with an empty path.
#include "simulator/systemscenarios.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "tests/simulator/lineclient.h"
#include "tests/support/sourcedir/sourcedir.h"

namespace {

// The system tree a device with that scenario answers.
std::string SystemTree(const std::string& scenario)
{
    SimConfig config = FastConfig();
    EXPECT_TRUE(ApplySimSystemScenario(scenario, config.device.identity)) << scenario;
    DeviceSimulator sim(config);
    std::string error;
    EXPECT_TRUE(sim.Start(error)) << error;
    auto line = LineClient::ConnectTcp(sim.TcpPort());
    EXPECT_TRUE(line);
    if (!line)
        return std::string();
    line->Send("[<Get ver=\"v\"/>]");
    const std::string answer = line->ReadUntil("]");
    sim.Stop();
    return answer;
}

TEST(SimulatorScenarios, EachScenarioChangesItsValueOfTheSystemTree)
{
    const struct {
        const char* scenario;
        const char* present;  // a regular expression the answer holds
        const char* absent;   // one it does not hold ("" for none)
    } cases[] = {
        {"firmware-equal", "<Firmware><Version _=\"2\\.0\\.0\\.0\"/></Firmware>", ""},
        {"firmware-lower", "<Version _=\"1\\.9\\.9\\.9\"/>", ""},
        {"firmware-greater", "<Version _=\"2\\.1\\.0\\.0\"/>", ""},
        {"firmware-missing", "<Firmware/>", "<Version"},
        {"product-known", "<Modem0 _=\"DG-100\"/>", ""},
        {"product-unknown", "<Modem0 _=\"ZZ-999\"/>", ""},
        {"product-empty", "<Modem0 _=\"\"/>", ""},
        {"gsm-99", "<Quality _=\"99\"/>", ""},
        {"gsm-0", "<Quality _=\"0\"/>", ""},
        {"gsm-15", "<Quality _=\"15\"/>", ""},
        {"gsm-31", "<Quality _=\"31\"/>", ""},
        {"gsm-50", "<Quality _=\"50\"/>", ""},
        {"gsm-absent", "<GSM><Reg _=\"1\"/><Operator _=\"SIM-NET\"/><State", "<Quality"},
    };
    ASSERT_EQ(SimSystemScenarios().size(), std::size(cases));
    for (const auto& c : cases) {
        const std::string tree = SystemTree(c.scenario);
        EXPECT_TRUE(std::regex_search(tree, std::regex(c.present))) << c.scenario << ": " << tree;
        if (*c.absent) {
            EXPECT_FALSE(std::regex_search(tree, std::regex(c.absent))) << c.scenario << ": " << tree;
        }
    }
    SimIdentity unchanged;
    EXPECT_FALSE(ApplySimSystemScenario("gsm-100", unchanged));
    EXPECT_EQ(unchanged.gsmQuality, "18");
}

// The device started without identity options is a GSM modem of the
// shipped product file that has inputs, so that a first alarm can be set on
// one; its system tree says so.
TEST(SimulatorScenarios, TheDefaultDeviceIsAGsmModemWithInputs)
{
    const std::string product = SimIdentity().product;
    std::ifstream in(std::string(NALO_SOURCE_DIR) + "/resources/builtin/NALOProducts.xml", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = file.find("<Product Name=\"" + product + "\"");
    ASSERT_NE(at, std::string::npos) << product << " is not in the shipped product file";
    const size_t family = file.rfind("<ProductFamily ", at);
    ASSERT_NE(family, std::string::npos);
    EXPECT_NE(file.substr(family, file.find('>', family) - family).find("NetworkType=\"GSM\""), std::string::npos)
        << product;
    const std::string entry = file.substr(at, file.find("</Product>", at) - at);
    EXPECT_TRUE(std::regex_search(entry, std::regex("<VariableType [^>]*Name=\"I\"[^>]*Group=\"Inputs\"")))
        << product << " has no inputs";

    SimConfig config = FastConfig();
    DeviceSimulator sim(config);
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;
    auto line = LineClient::ConnectTcp(sim.TcpPort());
    ASSERT_TRUE(line);
    line->Send("[<Get ver=\"v\"/>]");
    const std::string tree = line->ReadUntil("]");
    sim.Stop();
    EXPECT_NE(tree.find("<Modem0 _=\"" + product + "\"/>"), std::string::npos) << tree;
    EXPECT_NE(tree.find("<GSM>"), std::string::npos) << tree;
}

}  // namespace
