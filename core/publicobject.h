// Base of every object a module announces to the others (the device console
// under the name "ZuvoConsoleIf"). The module manager only passes the pointer
// on; the receiver converts it to the interface the name stands for.
#pragma once

class PublicObject {
public:
    virtual ~PublicObject() = default;
};
