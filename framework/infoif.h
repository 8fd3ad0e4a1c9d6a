// The information bar as modules see it: status text, connection state and
// the progress of device requests. Every call is posted to the bar and
// returns the hand-over result: 0, or 1 when it could not be delivered.
#pragma once

#include "core/mlstring.h"

class InfoIf {
public:
    virtual ~InfoIf() = default;
    // The status line and the LED: busy blinks; remote marks a dialled or
    // network link. The transfer transactions ("Transaction.Download",
    // "Transaction.Upload") show their progress in blocks.
    virtual int SetStatus(const MLString& text, bool busy, bool connected, bool remote) = 0;
    // One device request sent, answered within timeoutMs.
    virtual int StepProgress(int timeoutMs) = 0;
    // The answer arrived or the request ended.
    virtual int StopProgress() = 0;
};
