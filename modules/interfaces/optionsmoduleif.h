// The options module: what the project module asks of it, and what it
// publishes to the modules linked as users of its SMS provider book.
#pragma once

class Book;
class ZuXMLProject;

class OptionsModuleIf {
public:
    static constexpr const char* LinkName = "OptionsModuleIf";
    virtual ~OptionsModuleIf() = default;

    // Sent for every project the project module distributes: reads the
    // project's SMS provider entries into the provider book, removes them
    // from the document and merges the options file's providers by name
    // (updating a provider of the same name, adding the others).
    virtual int MergeProjectSmsProviders(ZuXMLProject& document) = 0;
};

class SmsProviderBookUserIf {
public:
    static constexpr const char* LinkName = "SmsProviderBookUserIf";
    virtual ~SmsProviderBookUserIf() = default;

    // The options module's provider book, valid only during the call; the
    // receiver sends a message of its own so that the options module waits
    // until it has copied what it needs.
    virtual int SetSmsProviderBook(const Book* providers) = 0;
};
