// The copy of the device traffic that the communication log shows, its saved
// files and the live log file: the values of secret attributes are replaced
// by asterisks, everything else is kept byte for byte.  The bytes on the line
// are never touched; only this copy is.
//
// Secret are: every attribute whose name contains "password" or "passwd"
// (any case), every attribute "Plain" (the device keeps its login passwords
// there, e.g. "/AccRights/User/Def_LocalLogin/Plain"), the attributes "_"
// and "value" of an element so named, and the "value" of an element (a
// "Set") whose path ("_") names such a place.
//
// The device's answers arrive in blocks cut anywhere, so the mask keeps its
// place inside a tag from one block to the next: an attribute split over two
// blocks is masked all the same.
#pragma once

#include <string>

class TrafficMask {
public:
    static constexpr const char* kStars = "********";

    // The masked copy of the next block of one direction of the line.
    std::string Feed(const std::string& block);
    // Forgets a tag left open (a new link, the end of a transaction).
    void Reset();

    // A whole text masked on its own (error texts that quote an answer).
    static std::string MaskText(const std::string& text);

private:
    enum class State { Text, ElementName, InTag, AttrName, AfterName, AfterEquals, Value, BareValue };

    void Step(char c, std::string& out);
    void BeginValue(char quote, std::string& out);
    void ValueByte(char c, std::string& out);
    bool IsSecretAttribute() const;

    State m_state = State::Text;
    std::string m_element;      // name of the tag being read (capped)
    std::string m_attr;         // name of the attribute being read (capped)
    std::string m_value;        // the value of "_" being read (capped)
    bool m_secretPath = false;  // the tag's "_" names a secret place
    char m_quote = '"';
    bool m_secretValue = false;
    bool m_starsWritten = false;
};
