/*
 * Loads the country definition file into a vector in file order and answers lookups by calling
 * code from it. Each read replaces the earlier contents.
 */
#include "modules/device/countrylibrary.h"

#include "core/xml.h"
#include "modules/device/definitionvalues.h"

void Country::Read(const xmltag* element)
{
    Name = definition::Attr(element, "Name");
    Value = definition::Attr(element, "Value");
    CountryPrefix = definition::Attr(element, "CountryPrefix");
    AreaPrefix = definition::Attr(element, "AreaPrefix");
}

int CountryLibrary::Read(const std::string& fileName, bool keepZero)
{
    // Cleared before parsing, so a failed read leaves no countries of an earlier file behind.
    Clear();
    xmlistream document;
    if (definition::ParseFile(fileName, document) != 0)
        return 1;
    // A missing root or "Countries" element comes back as null, which the helpers accept: the
    // table stays empty and the result is still 0.
    const xmltag* root = definition::Element(document.GetRoot(), "NALOCountryDef");
    for (const xmltag* element : definition::Elements(definition::Element(root, "Countries"))) {
        Country country;
        country.Read(element);
        if (keepZero || country.Value != "0")
            m_countries.push_back(country);
    }
    return 0;
}

void CountryLibrary::Clear() { m_countries.clear(); }

const Country* CountryLibrary::FindByValue(const std::string& value) const
{
    // The returned pointer points into the vector and is valid only until the next Read or Clear.
    for (const Country& country : m_countries)
        if (country.Value == value)
            return &country;
    return nullptr;
}

std::map<std::string, std::string> CountryLibrary::GetNameMap() const
{
    std::map<std::string, std::string> names;
    for (const Country& country : m_countries)
        names.emplace(country.Value, country.Name);
    return names;
}
