// The device's system information: what the system reads from the answer
// to a Get request with an empty path, the comparison of firmware versions
// and the detection of the connected products (the main modem and the
// extension modules on its bus), which become the ProductBook's entities.
#pragma once

#include <cstdint>
#include <string>

class Book;
class ProductLibrary;
class xmlistream;

class SystemInfo {
public:
    // The value at a "/"-separated path from the document root, such as
    // "/Get/SYSTEM/Firmware/Version/_"; empty when it is absent. The
    // answer's cursor does not move.
    static std::string ValueAtPath(const xmlistream& answer, const std::string& path);
    // Negative, 0 or positive as firmware version a is older than, equal to
    // or newer than b. The point-separated parts are compared as numbers
    // ("2.0.10.0" is newer than "2.0.9.0"), a part's text after its digits
    // byte by byte; with one a beginning of the other, the shorter is older.
    // An empty version compares as newer: 1.
    static int CompareVersions(const std::string& a, const std::string& b);

    // Detection (with a library) and then the record's values.
    void ReadSystemReply(const xmlistream& answer, ProductLibrary* library, Book& productBook);
    // Empties the ProductBook, then adds the main modem ("Modem0") when the
    // library knows it and every recognised extension module ("C" and two
    // more characters), in the order of the answer.
    void DetectProducts(const xmlistream& answer, Book& productBook, ProductLibrary& library);
    void Read(const xmlistream& answer);

    std::string PNP_String;
    std::string SerialNo;
    std::string FirmwareVersion;
    std::string MainProductName;
    std::string GSMRegistration;
    std::string GSMOperator;
    std::string GSMQuality;
    std::string GSMStatus;
    std::string GSMAccount;
    uint32_t FreeFileSize = 0;
    uint32_t RamSize = 0;
    uint32_t FileSize = 0;
};
