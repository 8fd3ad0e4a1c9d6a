// The country table: every country with its calling code and its dialling
// prefixes, in the order of the country definition file.
#pragma once

#include <map>
#include <string>
#include <vector>

class xmltag;

class Country {
public:
    void Read(const xmltag* element);

    std::string Name;           // key; shown as "CountryCode." + Name
    std::string Value;          // calling code, 1 to 5 digits; stored in projects
    std::string CountryPrefix;  // international access prefix
    std::string AreaPrefix;     // national trunk prefix
};

class CountryLibrary {
public:
    // Reads the country table of that name: 0, or 1 (library empty) when
    // its text does not parse. With keepZero clear a country whose Value is
    // "0" is left out.
    int Read(const std::string& fileName, bool keepZero);
    void Clear();

    const std::vector<Country>& GetCountries() const { return m_countries; }
    // The first country in file order with that calling code, or null.
    const Country* FindByValue(const std::string& value) const;
    // Calling code to Name; of two countries with one code the first gives
    // the Name.
    std::map<std::string, std::string> GetNameMap() const;

private:
    std::vector<Country> m_countries;
};
