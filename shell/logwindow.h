// The communication log: a scrolling list of time-stamped lines, each
// tagged with its source and painted in the source's colours. Consecutive
// lines of one source form a run that can be collapsed to its first line.
// The log can be saved, loaded back, and written line by line to a live
// log file.
#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/messages.h"
#include "framework/logif.h"
#include "shell/framewnd.h"
#include "shell/textstyle.h"

class QScrollBar;

// Colours of the log are red + 256 green + 65536 blue (no alpha).
using ColourRef = uint32_t;
inline ColourRef MakeColourRef(int red, int green, int blue)
{
    return static_cast<ColourRef>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}
// Opaque window colour of a log colour.
Argb ColourRefToArgb(ColourRef colour);

struct LogEntry {
    ColourRef m_textColour = 0;  // 0: no colours of its own
    ColourRef m_backColour = 0;
    std::string m_source;  // at most 8 characters
    std::string m_text;    // one line, no line end
    _datetime_t m_time;
    bool m_collapsed = false;  // on a run's first entry: the rest is hidden
    bool m_toggle = false;     // begins a run and shows the collapse picture
    uint64_t m_sequence = 0;   // numbers entries for the click targets
};

class LogWindow : public ModuleWnd, public LogIf {
public:
    using SetMaxLinesCall = Call<99, int>;
    using SetLevelCall = Call<100, int>;
    using AddLineCall = Call<101, std::string, std::string>;
    using SetSourceColorCall = Call<102, std::string, int, int, int, int>;
    using SetSourceColorsCall = Call<103, std::string, int, int, int, int, int, int, int>;
    using ClearCall = Call<104>;
    using SaveCall = Call<105, std::ostream&>;
    using LoadCall = Call<106, std::istream&>;
    using OpenLogFileCall = Call<107, std::string>;
    using CloseLogFileCall = Call<108>;

    static constexpr int LineHeight = 14;
    static constexpr int SourceWidth = 8;
    static constexpr int DefaultMaxLines = 8192;
    static constexpr int ScrollStep = 10;
    static constexpr const char* FileTimeFormat = "%H:%M:%S, %d/%m/%Y";

    LogWindow();
    ~LogWindow() override;

    // Background colour of the parameters; a vertical scroll bar. true.
    bool Create(const FrameWndParams& params, int style, const QRect& rect, QWidget* parent);
    // The clock of the time stamps (tests); null: the local time.
    void SetTimeSource(std::function<_datetime_t()> now);

    int SetMaxLines(int count) override;
    int SetLevel(int level) override;
    int AddLine(const std::string& source, const std::string& text) override;
    int Clear() override;
    int SetSourceColors(const std::string& source, int level, int red, int green, int blue, int backRed, int backGreen,
                        int backBlue) override;
    int SetSourceColor(const std::string& source, int level, int red, int green, int blue) override;
    int Save(std::ostream& out) override;
    int Load(std::istream& in) override;
    int OpenLogFile(const std::string& path) override;
    int CloseLogFile() override;
    void Execute(MsgBase* msg) override;

    void Draw(QPainter& g) override;
    // Scroll-bar requests (codes as the window aligner's ScrollCode).
    void OnVScroll(int code, int position);

    const std::deque<LogEntry>& Entries() const { return m_entries; }
    // The entries shown, oldest first (collapsed runs show their first).
    std::vector<const LogEntry*> VisibleEntries() const;
    // How many entries are shown, kept as entries come, go and collapse.
    int VisibleCount() const { return m_visible; }
    // Entries looked at so far to find or keep the shown ones (tests).
    uint64_t EntriesExamined() const { return m_examined; }
    int Offset() const { return m_offset; }
    int ContentHeight() const;
    // The toggle rectangles of the latest paint.
    std::vector<QRect> ClickTargets() const;
    // The shown line of an entry: time, source padded, text.
    static std::string RowText(const LogEntry& entry);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct SourceStyle {
        ColourRef text = 0;
        ColourRef back = 0;
        int level = 0;
    };
    struct ClickTarget {
        QRect rect;
        uint64_t sequence;
    };

    void DoAddLine(const std::string& source, const std::string& text);
    void DoClear();
    void DoSave(std::ostream& out);
    void DoLoad(std::istream& in);
    void DoOpenLogFile(const std::string& path);
    void DoSetSourceColor(const std::string& source, int level, int red, int green, int blue);
    // The index of the entry of that number; npos when it is gone.
    size_t FindEntry(uint64_t sequence) const;
    // The shown count follows each entry appended, dropped or toggled.
    void CountAppended();
    void DropOldest();
    void ToggleCollapsed(size_t index);
    void UpdateScrollRange(bool followEnd);
    void SetOffset(int offset);
    int ClientHeight() const { return height(); }
    int ClientWidth() const;
    ColourRef WindowColourRef() const;

    std::deque<LogEntry> m_entries;
    std::map<std::string, SourceStyle> m_sources;
    int m_maxLines = DefaultMaxLines;
    int m_level = 0;
    int m_offset = 0;
    int m_rangeEnd = 0;  // content height of the last range update
    int m_visible = 0;   // entries shown
    // The last run holds a collapsed entry before the end: entries that
    // continue it are hidden.
    bool m_tailHiding = false;
    mutable uint64_t m_examined = 0;
    bool m_open = false;
    uint64_t m_nextSequence = 1;
    std::vector<ClickTarget> m_targets;
    std::ofstream m_logFile;
    std::function<_datetime_t()> m_now;
    TextStyle m_style;
    QScrollBar* m_bar = nullptr;
    bool m_syncing = false;
};
