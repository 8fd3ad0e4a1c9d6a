// What the connections module tells the modules linked as its connection
// users (the project module and the device settings module in the built-in
// bundle).
#pragma once

class ConnectionUserIf {
public:
    static constexpr const char* LinkName = "ConnectionUserIf";
    virtual ~ConnectionUserIf() = default;

    // Posted each time a link to the device is up: a local port after the
    // mode switch, TCP, or a dialled link without transparent mode.
    virtual int OnConnected() = 0;
};
