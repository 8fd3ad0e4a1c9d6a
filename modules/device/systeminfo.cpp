/*
 * Turns a parsed system answer into the members of SystemInfo and the product entities of a book.
 * NodeAtPath walks the tree for both uses, and ValueAtPath reads a missing node as an empty text.
 * ReadSystemReply detects the products first, when it has a library, and then reads the values.
 * CompareVersions needs no answer: it orders dotted versions part by part with CompareParts.
 */
#include "modules/device/systeminfo.h"

#include "core/xml.h"
#include "framework/book.h"
#include "modules/device/definitionvalues.h"
#include "modules/device/productlibrary.h"

namespace {

const char* const ModulesPath = "/Get/SYSTEM/Hardware/Modules";

const xmltag* NodeAtPath(const xmlistream& answer, const std::string& path)
{
    // The first name in the path is looked up below the root, not matched against it. Doubled or
    // trailing slashes are skipped, and a name that is not found ends the walk with null.
    const xmltag* node = answer.GetRoot();
    size_t start = 0;
    while (node != nullptr && start < path.size()) {
        if (path[start] == '/') {
            ++start;
            continue;
        }
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        node = node->FindChild(path.substr(start, end - start));
        start = end;
    }
    return node;
}

// One part of a version: its leading digits as a number (compared by
// length once leading zeros are gone, then digit by digit), then the rest.
int CompareParts(const std::string& a, const std::string& b)
{
    auto split = [](const std::string& part, std::string& digits, std::string& rest) {
        size_t i = 0;
        while (i < part.size() && part[i] >= '0' && part[i] <= '9')
            ++i;
        size_t first = part.find_first_not_of('0');
        // "007" leaves "7", while "0" and "0b" leave no digits, so a zero part equals one without
        // digits.
        digits = first == std::string::npos || first >= i ? std::string() : part.substr(first, i - first);
        rest = part.substr(i);
    };
    std::string digitsA, restA, digitsB, restB;
    split(a, digitsA, restA);
    split(b, digitsB, restB);
    // Without leading zeros the longer run is the larger number: "10" beats "9" with no conversion
    // that could overflow.
    if (digitsA.size() != digitsB.size())
        return digitsA.size() < digitsB.size() ? -1 : 1;
    if (int c = digitsA.compare(digitsB))
        return c < 0 ? -1 : 1;
    // The rest compares as plain text, so "3" comes before "3b", but "3b10" also before "3b9".
    if (int c = restA.compare(restB))
        return c < 0 ? -1 : 1;
    return 0;
}

}  // namespace

std::string SystemInfo::ValueAtPath(const xmlistream& answer, const std::string& path)
{
    const xmltag* node = NodeAtPath(answer, path);
    return node ? node->text : std::string();
}

int SystemInfo::CompareVersions(const std::string& a, const std::string& b)
{
    // Swapping the arguments does not flip this result, and two empty versions do not compare as
    // equal, so the function is no ordering for a sort.
    if (a.empty() || b.empty())
        return 1;
    size_t i = 0;
    size_t j = 0;
    while (true) {
        size_t endA = a.find('.', i);
        size_t endB = b.find('.', j);
        // For the last part the end is npos, and substr cuts the oversized length to what is left.
        if (int c = CompareParts(a.substr(i, endA - i), b.substr(j, endB - j)))
            return c;
        const bool moreA = endA != std::string::npos;
        const bool moreB = endB != std::string::npos;
        // When all shared parts are equal, the version with more parts is the higher: "1.2"
        // against "1.2.0" gives -1.
        if (!moreA || !moreB)
            return moreA == moreB ? 0 : (moreA ? 1 : -1);
        i = endA + 1;
        j = endB + 1;
    }
}

void SystemInfo::ReadSystemReply(const xmlistream& answer, ProductLibrary* library, Book& productBook)
{
    if (library != nullptr)
        DetectProducts(answer, productBook, *library);
    // Runs with or without a library and sets MainProductName again, so the value read here is the
    // one that stays.
    Read(answer);
}

void SystemInfo::DetectProducts(const xmlistream& answer, Book& productBook, ProductLibrary& library)
{
    // Cleared before anything is looked up, so an answer with no known product leaves the book
    // empty.
    productBook.Clear();
    const std::vector<const xmltag*> slots = definition::Elements(NodeAtPath(answer, ModulesPath));
    // A pass of its own writes the main product ahead of the extensions, whatever the order of the
    // slots in the answer.
    for (const xmltag* slot : slots) {
        if (slot->GetName() != "Modem0")
            continue;
        MainProductName = definition::Attr(slot, "_");
        if (const Product* product = library.FindProduct(MainProductName))
            library.WriteProductEntity(productBook, product, false);
    }
    for (const xmltag* slot : slots) {
        const std::string& name = slot->GetName();
        if (name.size() != 3 || name[0] != 'C')
            continue;
        const std::string moduleType = definition::Attr(slot, "_");
        Product* product = library.FindExtensionProduct(name, moduleType);
        // An extension is written only when ApplyDetection returns true for this slot and type.
        if (product != nullptr && product->ApplyDetection(name, moduleType))
            library.WriteProductEntity(productBook, product, false);
    }
}

// Assigns every member it lists, so a text the answer lacks becomes empty instead of keeping the
// value of an earlier answer.
void SystemInfo::Read(const xmlistream& answer)
{
    auto value = [&answer](const char* path) { return ValueAtPath(answer, std::string("/Get/SYSTEM/") + path); };
    PNP_String = value("PNP_String/_");
    SerialNo = value("SerialNo/_");
    FreeFileSize = definition::Unsigned(value("FreeFileSize/_"));
    RamSize = definition::Unsigned(value("Hardware/RAM/Size/_"));
    FileSize = definition::Unsigned(value("Hardware/FileSystem/Size/_"));
    FirmwareVersion = value("Firmware/Version/_");
    MainProductName = value("Hardware/Modules/Modem0/_");
    // ShowModemProperties shows its GSM items only when this is not empty.
    GSMRegistration = value("GSM/Reg/_");
    GSMOperator = value("GSM/Operator/_");
    GSMQuality = value("GSM/Quality/_");
    GSMStatus = value("GSM/State/_");
    GSMAccount = value("GSM/Account/_");
}
