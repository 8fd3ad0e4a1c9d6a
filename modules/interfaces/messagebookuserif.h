// The message module's interface and what it publishes to the modules
// linked as its users.
#pragma once

class Book;

class MessageBookIf {
public:
    static constexpr const char* LinkName = "MessageBookIf";
    virtual ~MessageBookIf() = default;

    // The message module offers the interface under its name; no module
    // calls it, and it does nothing.
    virtual int Touch() { return 0; }
};

class MessageBookUserIf {
public:
    static constexpr const char* LinkName = "MessageBookUserIf";
    virtual ~MessageBookUserIf() = default;

    // The message book after every change; valid only during the call. Each
    // user sends a message of its own to its own thread and copies it there.
    virtual int SetMessageBook(const Book* messageBook) = 0;
};
