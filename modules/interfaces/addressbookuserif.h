// What the address book module publishes to the modules linked as its users.
#pragma once

class Book;

class AddressBookUserIf {
public:
    static constexpr const char* LinkName = "AddressBookUserIf";
    virtual ~AddressBookUserIf() = default;

    // The address book after every change; valid only during the call. Each
    // user sends a message of its own to its own thread and copies the book
    // there, so the owner waits until the copy is made.
    virtual int SetAddressBook(const Book* addressBook) = 0;
};
