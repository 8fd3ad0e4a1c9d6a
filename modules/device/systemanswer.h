// What the device settings module makes of the device's answer to its
// system request (a Get with an empty path): whether the device may stay
// connected, what its GSM quality and memory show, and how the form
// "ModemProperties" is filled.  Plain functions without a thread of their
// own: the module runs them on its thread and acts on their verdict.
#pragma once

#include <cstdint>
#include <string>

class FormIf;
class ProductLibrary;
class SystemInfo;

// The console's code of an answer that asks for a login first.
constexpr int kAuthenticationRequired = -1098;

// The signal bars ("0" to "5") of the device's GSM quality text: 99 (not
// known) gives "0", 0 gives "1", 1 to 8 "2", 9 to 17 "3", 18 to 30 "4", 31
// "5". Anything else, a text that is no decimal number of at most five
// digits (blanks before it and a sign allowed), a negative number, 32 to 98
// and 100 and above, gives an empty text: no bars rather than wrong ones.
std::string GsmQualityBars(const std::string& quality);

// The device's firmware against the lowest version the program accepts.
enum class FirmwareCheck { Older, Equal, Newer };
// SystemInfo::CompareVersions of the device's version with the lowest
// accepted one; a missing version on either side counts as newer.
FirmwareCheck CheckFirmware(const std::string& deviceVersion, const std::string& lowestVersion);

// What the module does with one answer to the system request, in the order
// of its checks.
struct SystemAnswerVerdict {
    enum Step {
        LoginRefused,     // the device wants a login: close the port, "LoginFailure"
        NoSystemTree,     // an answer without "<SYSTEM>": nothing changes
        Unreadable,       // "<SYSTEM>" in a text that does not parse: the request's failure box
        FirmwareRefused,  // older than accepted: "ProjectFirmwareVersion", disconnect
        ProductRefused,   // no product, or one the library does not know: "ProductNotSupported", disconnect
        AskMerge,         // another product than the project's: "ProjectConnectProjectMerge"
        Accept,           // read the answer, detect the products, show and publish them
    };
    Step step = NoSystemTree;
    // Newer firmware than accepted (or none reported): the warning
    // "ProjectFirmwareVersionGreater" comes before the step.
    bool firmwareNewer = false;
    // The product the device reports for its slot "Modem0".
    std::string deviceProduct;
};

// The verdict on an answer text with the error code of its frame, given the
// lowest accepted firmware, the product library and the project's main
// product (empty for a project without one: the device's is taken then).
SystemAnswerVerdict JudgeSystemAnswer(const std::string& answerText, int errNo, const std::string& lowestFirmware,
                                      const ProductLibrary& library, const std::string& mainProductName);

// The first occurrence of search in text replaced by replacement; text
// unchanged when search is empty or not in it.
std::string ReplaceFirst(const std::string& text, const std::string& search, const std::string& replacement);

// A byte count as the forms show it: in kilobytes of 1024 bytes.
double KiloBytes(uint32_t bytes);

// Fills the form "ModemProperties" from the system information: the
// device's name (its PnP text after the replacement), memory sizes, serial
// number and firmware; the GSM items only when the device reports a GSM
// registration, each of the others only when the device reports it.
void ShowModemProperties(FormIf& form, const SystemInfo& info, const std::string& pnpText);
