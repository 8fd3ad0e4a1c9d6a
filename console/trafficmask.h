// The copy of the device traffic that the communication log shows, its saved
// files and the live log file: the values of secret attributes are replaced
// by asterisks, everything else is kept byte for byte.  The bytes on the line
// are never touched; only this copy is.
//
// Secret are: every attribute whose name contains "password" or "passwd"
// (any case), every attribute "Plain" (the device keeps its login passwords
// there, e.g. "/AccRights/User/Def_LocalLogin/Plain"), the attributes "_"
// and "value" of an element so named or named "Pin1" (the SIM card's PIN),
// and the "value" of an element (a "Set") whose path ("_") names such a
// place.
//
// The device's answers arrive in blocks cut anywhere, so the mask keeps its
// place inside a tag from one block to the next: an attribute split over two
// blocks is masked all the same.  A "value" read before the tag's "_" is held
// back until the tag ends (or grows too long), since only the path tells
// whether it is a secret.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class TrafficMask {
public:
    static constexpr const char* kStars = "********";

    // The masked copy of the next block of one direction of the line.
    std::string Feed(const std::string& block);
    // Forgets a tag left open (a new link, the end of a transaction) and
    // returns what was held back of it, masked as far as it is known.
    std::string Reset();

    // A whole text masked on its own (error texts that quote an answer).
    static std::string MaskText(const std::string& text);

private:
    enum class State { Text, ElementName, InTag, AttrName, AfterName, AfterEquals, Value, BareValue };

    void Step(char c, std::string& out);
    void BeginValue(char quote, std::string& out);
    void StartValue();
    void EndValue();
    void EndTag();
    std::string TakeHeld();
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

    // A "value" before the tag's "_": the rest of the tag is held back.
    bool m_pathSeen = false;       // the tag's "_" has been read
    bool m_holding = false;        // bytes go to m_held until the tag ends
    bool m_release = false;        // the tag ended: m_held is to be shown
    bool m_releaseSecret = false;  // ... with its held values masked
    bool m_valueHeld = false;      // the value being read is one of them
    std::string m_held;
    std::size_t m_valueBegin = 0;
    std::vector<std::pair<std::size_t, std::size_t>> m_heldValues;  // in m_held
};
