// The two pauses of the device console that the user settings supply. The
// console's interface provides them (both sent calls); the user settings
// hand their values over through this interface.
#pragma once

class ConsoleDelaysIf {
public:
    virtual ~ConsoleDelaysIf() = default;
    // Pause after opening a serial port; use false or 0 ms selects the
    // console's built-in default.
    virtual int SetOpenPortDelay(bool use, unsigned long ms) = 0;
    // Pause after the CONNECT of a dialled link; likewise.
    virtual int SetRemoteConnectDelay(bool use, unsigned long ms) = 0;
};
