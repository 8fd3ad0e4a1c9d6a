#pragma once

#include <string>
#include <utility>
#include <vector>

// A small value tree of one XML element, in document order, as the simulated
// device keeps requests, answers and its configuration databases.
struct SimElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // document order
    std::vector<SimElement> children;                             // document order

    SimElement() = default;
    explicit SimElement(std::string elementName) : name(std::move(elementName)) { }

    // Value of the attribute, or empty text.
    std::string Attr(const std::string& key) const;
    bool HasAttr(const std::string& key) const;
    // Sets (or appends) the attribute; returns *this for chaining.
    SimElement& Set(const std::string& key, const std::string& value);
    // First child of that name, or null.
    const SimElement* Child(const std::string& childName) const;
    SimElement* Child(const std::string& childName);
    // Appends a child and returns it.
    SimElement& Add(SimElement child);
    // Appends a child holding its value in the attribute "_".
    SimElement& AddValue(const std::string& childName, const std::string& value);

    bool operator==(const SimElement&) const = default;
};

// Parses one element (the first element of the text) with the program's XML
// reader.  Throws xmlexception when the text is not well-formed, and
// std::runtime_error when it holds no element.
SimElement ParseSimElement(const std::string& text);

// Writes the element with the program's XML writer: no line ends, no indent,
// no declaration (the compact form the device puts inside a frame).
std::string WriteSimElement(const SimElement& element, const std::string& lineEnd = "", const std::string& indent = "");
