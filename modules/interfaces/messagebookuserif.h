// What the message module publishes to the modules linked as its users.
#pragma once

class Book;

class MessageBookUserIf {
public:
    static constexpr const char* LinkName = "MessageBookUserIf";
    virtual ~MessageBookUserIf() = default;

    // The message book after every change; valid only during the call. Each
    // user sends a message of its own to its own thread and copies it there.
    virtual int SetMessageBook(const Book* messageBook) = 0;
};
