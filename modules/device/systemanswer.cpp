/*
 * Judges the text a device returns to the system request and turns the values it reports into what
 * a form shows. JudgeSystemAnswer goes through its checks in order and returns at the first that
 * fails, so the verdict fields set later keep their defaults. It reads paths and orders versions
 * through SystemInfo and looks products up in the ProductLibrary. ShowModemProperties takes a
 * SystemInfo that is already filled and does not depend on the verdict. No state is kept between
 * calls.
 */
#include "modules/device/systemanswer.h"

#include "core/xml.h"
#include "framework/uiif.h"
#include "modules/device/productlibrary.h"
#include "modules/device/systeminfo.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The quality as a number 0 .. 99999, or -1 when the text is no such number.
long QualityNumber(const std::string& text)
{
    size_t i = 0;
    size_t end = text.size();
    while (i < end && IsBlank(text[i]))
        ++i;
    while (end > i && IsBlank(text[end - 1]))
        --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A blank text or a lone sign ends here. The five characters include leading zeros, so "00031"
    // is 31 but "000031" is refused; the limit also keeps value from overflowing.
    if (i == end || end - i > 5)
        return -1;
    long value = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    // "-0" is 0; every other negative quality is out of range.
    return negative && value != 0 ? -1 : value;
}

}  // namespace

std::string GsmQualityBars(const std::string& quality)
{
    const long q = QualityNumber(quality);
    // Must come before the range check, which would turn 99 into an empty text.
    if (q == 99)
        return "0";
    if (q < 0 || q > 31)
        return std::string();
    if (q == 0)
        return "1";
    // Each test relies on the ones above having returned: 12 fails this one and stops at 17,
    // giving "3".
    if (q <= 8)
        return "2";
    if (q <= 17)
        return "3";
    if (q <= 30)
        return "4";
    return "5";
}

FirmwareCheck CheckFirmware(const std::string& deviceVersion, const std::string& lowestVersion)
{
    // The device's version goes first; "1.9" against a lowest "1.10" gives -1, so Older.
    const int c = SystemInfo::CompareVersions(deviceVersion, lowestVersion);
    return c < 0 ? FirmwareCheck::Older : c > 0 ? FirmwareCheck::Newer : FirmwareCheck::Equal;
}

SystemAnswerVerdict JudgeSystemAnswer(const std::string& answerText, int errNo, const std::string& lowestFirmware,
                                      const ProductLibrary& library, const std::string& mainProductName)
{
    SystemAnswerVerdict verdict;
    // The error code decides before the text is looked at, whatever the text holds.
    if (errNo == kAuthenticationRequired) {
        verdict.step = SystemAnswerVerdict::LoginRefused;
        return verdict;
    }
    if (answerText.find("<SYSTEM>") == std::string::npos) {
        verdict.step = SystemAnswerVerdict::NoSystemTree;
        return verdict;
    }
    xmlistream answer;
    try {
        answer = xmlistream(answerText);
    } catch (const xmlexception&) {
        verdict.step = SystemAnswerVerdict::Unreadable;
        return verdict;
    }
    // Newer does not end the checks, so firmwareNewer can also be set on a ProductRefused verdict.
    switch (CheckFirmware(SystemInfo::ValueAtPath(answer, "/Get/SYSTEM/Firmware/Version/_"), lowestFirmware)) {
    case FirmwareCheck::Older:
        verdict.step = SystemAnswerVerdict::FirmwareRefused;
        return verdict;
    case FirmwareCheck::Newer:
        verdict.firmwareNewer = true;
        break;
    case FirmwareCheck::Equal:
        break;
    }
    // Stored before the library is asked, so a refused verdict still carries the name the device
    // reported.
    verdict.deviceProduct = SystemInfo::ValueAtPath(answer, "/Get/SYSTEM/Hardware/Modules/Modem0/_");
    if (verdict.deviceProduct.empty() || library.FindProduct(verdict.deviceProduct) == nullptr) {
        verdict.step = SystemAnswerVerdict::ProductRefused;
        return verdict;
    }
    verdict.step = !mainProductName.empty() && mainProductName != verdict.deviceProduct ? SystemAnswerVerdict::AskMerge
                                                                                        : SystemAnswerVerdict::Accept;
    return verdict;
}

std::string ReplaceFirst(const std::string& text, const std::string& search, const std::string& replacement)
{
    // find would report an empty search at position 0, and the replacement would be put in front
    // of the text.
    if (search.empty())
        return text;
    const size_t at = text.find(search);
    if (at == std::string::npos)
        return text;
    std::string out = text;
    out.replace(at, search.size(), replacement);
    return out;
}

// The division is done in double to keep the fraction: 1536 bytes give 1.5.
double KiloBytes(uint32_t bytes) { return static_cast<double>(bytes) / 1024.0; }

void ShowModemProperties(FormIf& form, const SystemInfo& info, const std::string& pnpText)
{
    form.SetItemText("ModemName", pnpText);
    form.SetItemNumber("FileSize", KiloBytes(info.FileSize), 3);
    form.SetItemNumber("FreeFileSize", KiloBytes(info.FreeFileSize), 3);
    form.SetItemNumber("RamSize", KiloBytes(info.RamSize), 3);
    form.SetItemText("SerialNo", info.SerialNo);
    form.SetItemText("FirmwareVersion", info.FirmwareVersion);
    // All five start absent, so a form filled before for a device with GSM keeps none of its
    // items.
    for (const char* id : {"GSMQuality", "GSMStatus", "GSMAccount", "GSMRegistration", "GSMOperator"})
        form.SetItemPresent(id, false);
    if (!info.GSMRegistration.empty()) {
        form.SetItemPresent("GSMOperator", true);
        form.SetItemText("GSMOperator", info.GSMOperator);
        form.SetItemPresent("GSMRegistration", true);
        form.SetItemText("GSMRegistration", info.GSMRegistration);
        // This tests the raw text, not the bars: a quality of "50" keeps its row present with an
        // empty text.
        if (!info.GSMQuality.empty()) {
            form.SetItemPresent("GSMQuality", true);
            form.SetItemText("GSMQuality", GsmQualityBars(info.GSMQuality));
        }
        if (!info.GSMStatus.empty()) {
            form.SetItemPresent("GSMStatus", true);
            form.SetItemText("GSMStatus", info.GSMStatus);
        }
        if (!info.GSMAccount.empty()) {
            form.SetItemPresent("GSMAccount", true);
            form.SetItemText("GSMAccount", info.GSMAccount);
        }
    }
    // Comes last, once the presence of all items is settled.
    form.UpdateLayout();
}
