// The communication log window as modules see it: time-stamped lines tagged
// with a source ("OUT", "IN", "LOG", "ERR"), painted in the source's
// colours; consecutive lines of one source form a run that can be
// collapsed. Calls are posted except Save and Load, which wait because the
// window uses the caller's stream. Each returns the hand-over result: 0, or
// 1 when it could not be delivered.
#pragma once

#include <istream>
#include <ostream>
#include <string>

class LogIf {
public:
    virtual ~LogIf() = default;
    // The most entries kept; the oldest go first (8192 at first).
    virtual int SetMaxLines(int count) = 0;
    // New runs of sources whose level is at most this start collapsed.
    virtual int SetLevel(int level) = 0;
    // Text split at every CR LF; text without a final CR LF stays open
    // and the next text of the same source continues it.
    virtual int AddLine(const std::string& source, const std::string& text) = 0;
    virtual int Clear() = 0;
    // Colours as red, green, blue 0..255; a source keeps its first setting.
    virtual int SetSourceColors(const std::string& source, int level, int red, int green, int blue, int backRed,
                                int backGreen, int backBlue)
        = 0;
    // The background becomes a light tint of the text colour.
    virtual int SetSourceColor(const std::string& source, int level, int red, int green, int blue) = 0;
    // Waits: every entry as "time TAB source TAB text" and a line end.
    virtual int Save(std::ostream& out) = 0;
    // Waits: replaces the entries by the lines of a saved log.
    virtual int Load(std::istream& in) = 0;
    // Appends every new entry to that file (folders made as needed).
    virtual int OpenLogFile(const std::string& path) = 0;
    virtual int CloseLogFile() = 0;
};
