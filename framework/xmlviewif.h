// The read-only XML view of the module area, as modules see it.
#pragma once

#include <string>

class XmlViewIf {
public:
    enum MsgId { IdShow = 39 };

    virtual ~XmlViewIf() = default;
    // Waits: the view shows the text unchanged, line ends included (an empty
    // text empties it). 0, or 1 when the call could not be delivered.
    virtual int Show(const std::string& text) = 0;
};
