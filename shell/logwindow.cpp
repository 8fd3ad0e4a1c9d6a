/*
 * Keeps, scrolls and paints a log of lines grouped in runs by source. The public calls travel as
 * messages to Execute, which hands them to the Do methods; DoAddLine cuts a text into entries and
 * drops the oldest beyond the limit. Each change to the entries must also keep m_visible and
 * m_tailHiding right, since the content height comes from that count and not from a walk over the
 * entries. UpdateScrollRange has to follow such a change, as SetOffset clamps against the height
 * it stores. Draw records the toggle rectangles that a later mouse release looks up by entry
 * number.
 */
#include "shell/logwindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>

#include "core/imagelib.h"
#include "shell/fonts.h"
#include "shell/sharppicture.h"
#include "shell/windowaligner.h"

namespace {

const char* const kLineEnd = "\r\n";

}  // namespace

// Red moves from the lowest byte up to bits 16 to 23 and blue down to the lowest, under a full
// alpha: 0x0000FF becomes 0xFFFF0000.
Argb ColourRefToArgb(ColourRef c) { return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

LogWindow::LogWindow() : ModuleWnd(false, true)
{
    m_style.SetFont(kFixedFontFamily, 9, TextStyle::StyleRegular);  // 12 pixels at 96 DPI: a 14-pixel cell
    m_style.SetFormat(TextStyle::FlagNoWrap, TextStyle::AlignNear, TextStyle::AlignCentre,
                      TextStyle::TrimEllipsisCharacter);
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->hide();
    // Only a move of the bar by the user goes on to OnVScroll. SetOffset and UpdateScrollRange
    // raise m_syncing while they set the bar themselves; otherwise their own changes would come
    // back here as scroll requests.
    QObject::connect(m_bar, &QScrollBar::valueChanged, m_bar, [this](int value) {
        if (!m_syncing)
            OnVScroll(ScrollThumbTrack, value);
    });
}

LogWindow::~LogWindow() = default;

bool LogWindow::Create(const FrameWndParams& params, int style, const QRect& rect, QWidget* parent)
{
    FrameWndParams colourOnly = FrameWndParams::WithColour(params.m_colour);
    bool ok = FrameWnd::Create(colourOnly, false, style, rect, parent);
    UpdateScrollRange(false);
    return ok;
}

void LogWindow::SetTimeSource(std::function<_datetime_t()> now) { m_now = std::move(now); }

int LogWindow::SetMaxLines(int count) { return SetMaxLinesCall::Post(this, count); }

int LogWindow::SetLevel(int level) { return SetLevelCall::Post(this, level); }

int LogWindow::AddLine(const std::string& source, const std::string& text)
{
    return AddLineCall::Post(this, source, text);
}

int LogWindow::Clear() { return ClearCall::Post(this); }

int LogWindow::SetSourceColors(const std::string& source, int level, int red, int green, int blue, int backRed,
                               int backGreen, int backBlue)
{
    return SetSourceColorsCall::Post(this, source, level, red, green, blue, backRed, backGreen, backBlue);
}

int LogWindow::SetSourceColor(const std::string& source, int level, int red, int green, int blue)
{
    return SetSourceColorCall::Post(this, source, level, red, green, blue);
}

// The stream travels as a reference: it has to stay alive until Execute has run DoSave. The same
// holds for Load.
int LogWindow::Save(std::ostream& out) { return SaveCall::Invoke(this, out); }

int LogWindow::Load(std::istream& in) { return LoadCall::Invoke(this, in); }

int LogWindow::OpenLogFile(const std::string& path) { return OpenLogFileCall::Post(this, path); }

int LogWindow::CloseLogFile() { return CloseLogFileCall::Post(this); }

void LogWindow::Execute(MsgBase* msg)
{
    switch (msg->GetId()) {
    case SetMaxLinesCall::Id:
        // The limit is applied as entries are made, so a lowered one drops nothing until the next
        // new entry.
        SetMaxLinesCall::Unpack(msg, [&](int& count) { m_maxLines = count; });
        break;
    case SetLevelCall::Id:
        // Read when a run begins; runs already in the log keep their state.
        SetLevelCall::Unpack(msg, [&](int& level) { m_level = level; });
        break;
    case AddLineCall::Id:
        AddLineCall::Unpack(msg, [&](std::string& source, std::string& text) { DoAddLine(source, text); });
        break;
    case SetSourceColorCall::Id:
        SetSourceColorCall::Unpack(msg, [&](std::string& source, int& level, int& r, int& g, int& b) {
            DoSetSourceColor(source, level, r, g, b);
        });
        break;
    case SetSourceColorsCall::Id:
        SetSourceColorsCall::Unpack(
            msg, [&](std::string& source, int& level, int& r, int& g, int& b, int& br, int& bg, int& bb) {
                // emplace leaves a source that is already in the map as it is: the colours and
                // level set first stay.
                m_sources.emplace(source, SourceStyle{MakeColourRef(r, g, b), MakeColourRef(br, bg, bb), level});
            });
        break;
    case ClearCall::Id:
        return DoClear();  // no arguments to unpack
    case SaveCall::Id:
        SaveCall::Unpack(msg, [&](std::ostream& out) { DoSave(out); });
        break;
    case LoadCall::Id:
        LoadCall::Unpack(msg, [&](std::istream& in) { DoLoad(in); });
        break;
    case OpenLogFileCall::Id:
        OpenLogFileCall::Unpack(msg, [&](std::string& path) { DoOpenLogFile(path); });
        break;
    case CloseLogFileCall::Id:
        if (m_logFile.is_open())
            m_logFile.close();
        m_logFile.clear();
        return;
    default:
        return ModuleWnd::Execute(msg);
    }
}

ColourRef LogWindow::WindowColourRef() const
{
    const Argb c = BackgroundColour();
    return MakeColourRef(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF);
}

void LogWindow::DoSetSourceColor(const std::string& source, int level, int red, int green, int blue)
{
    const ColourRef w = WindowColourRef();
    // Moves a colour part 240/255 of the way to the window's, which gives a pale background of the
    // same hue: on white, blue (0, 0, 255) becomes (240, 240, 255).
    auto tint = [](int c, int wc) { return c + 240 * (wc - c) / 255; };
    const ColourRef back = MakeColourRef(tint(red, w & 0xFF), tint(green, w >> 8 & 0xFF), tint(blue, w >> 16 & 0xFF));
    m_sources.emplace(source, SourceStyle{MakeColourRef(red, green, blue), back, level});
}

// Each "\r\n" ends an entry; text after the last one makes an entry that stays open (m_open), and
// the next call from the same source continues it. So "a\r\nb" followed by "c\r\n" gives the two
// entries "a" and "bc". Every entry made in one call carries the same time.
void LogWindow::DoAddLine(const std::string& sourceIn, const std::string& text)
{
    // Cut before the colour lookup and the run comparison, so both work on the name as it is
    // stored in the entries.
    const std::string source = sourceIn.substr(0, SourceWidth);
    SourceStyle style{0, WindowColourRef(), 0};
    if (auto it = m_sources.find(source); it != m_sources.end())
        style = it->second;
    const bool newRun = m_entries.empty() || m_entries.back().m_source != source;
    bool first = true;
    // Must be read before entries are added: it asks whether the end was in view under the old
    // range. With an offset of -100, a window 200 high and a range end of 300 it was, and the log
    // keeps following its end.
    bool followEnd = -m_offset + ClientHeight() >= m_rangeEnd;
    const _datetime_t now = m_now ? m_now() : _datetime_t::Now();

    auto writeNew = [&](const LogEntry& e) {
        if (m_logFile.is_open()) {
            // The line end goes in front of the entry, not behind it: the last line of the file
            // stays unfinished, so append can still lengthen it there just as it does in
            // m_entries.
            m_logFile << kLineEnd << e.m_time.Format(FileTimeFormat) << '\t' << e.m_source << '\t' << e.m_text;
            m_logFile.flush();
        }
    };
    auto append = [&](const std::string& more) {
        m_entries.back().m_text += more;
        if (m_logFile.is_open()) {
            m_logFile << more;
            m_logFile.flush();
        }
    };
    auto make = [&](const std::string& line) {
        LogEntry e;
        e.m_textColour = style.text;
        e.m_backColour = style.back;
        e.m_source = source;
        e.m_text = line;
        e.m_time = now;
        if (newRun && first) {
            // The run before ends here; one of a single entry shows no toggle.
            // Only a call that makes an entry ends it: an empty text of
            // another source leaves the run as it is.
            if (!m_entries.empty())
                m_entries.back().m_toggle = false;
            e.m_toggle = true;
            // A run starts collapsed when its source's level is not above the log's. A source
            // without a style has level 0, so it starts collapsed under the default level of 0.
            e.m_collapsed = style.level <= m_level;
        }
        first = false;
        e.m_sequence = m_nextSequence++;
        m_entries.push_back(e);
        CountAppended();
        // Written before the pruning below: with a limit of 0 the entry leaves the window at once
        // but still reaches the log file.
        writeNew(m_entries.back());
        while (static_cast<int>(m_entries.size()) > std::max(m_maxLines, 0))
            DropOldest();
    };
    // The open entry may belong to another source, or may have been pruned; then nothing is
    // continued and the text becomes an entry of its own.
    auto sameSourceLast = [&]() { return !m_entries.empty() && m_entries.back().m_source == source; };

    size_t begin = 0;
    for (size_t end; (end = text.find(kLineEnd, begin)) != std::string::npos; begin = end + 2) {
        const std::string line = text.substr(begin, end - begin);
        if (m_open) {
            m_open = false;
            if (sameSourceLast()) {
                append(line);
                continue;
            }
        }
        make(line);
    }
    const std::string rest = text.substr(begin);
    // The text ended with a line end or was empty. Either way the open entry is closed, and the
    // next text starts a new one.
    if (rest.empty()) {
        m_open = false;
    } else if (m_open) {
        // m_open stays set in both branches: the lengthened or newly made entry has had no line
        // end yet.
        if (sameSourceLast())
            append(rest);
        else
            make(rest);
    } else {
        make(rest);
        m_open = true;
    }
    UpdateScrollRange(followEnd);
    update();
}

// Expects the new entry to be at the back already and nothing pruned since. A run of three whose
// first entry is collapsed adds 1 to the count in all: the first sets m_tailHiding and the other
// two return early.
void LogWindow::CountAppended()
{
    // An entry is hidden when an earlier entry of its run is collapsed.
    const size_t n = m_entries.size();
    const bool continues = n > 1 && m_entries[n - 2].m_source == m_entries[n - 1].m_source;
    if (continues && m_tailHiding)
        return;
    ++m_visible;
    m_tailHiding = m_entries.back().m_collapsed;
}

void LogWindow::DropOldest()
{
    // The oldest entry is always shown. When it was collapsed, the entries
    // of its run that it hid show now, up to the next collapsed one; each
    // entry comes to light once, so this costs one look per entry added.
    const LogEntry& oldest = m_entries.front();
    --m_visible;
    if (oldest.m_collapsed) {
        size_t i = 1;
        bool stopped = false;
        for (; i < m_entries.size() && m_entries[i].m_source == oldest.m_source; ++i) {
            ++m_examined;
            ++m_visible;
            if (m_entries[i].m_collapsed) {
                stopped = true;
                break;
            }
        }
        // The run reached the end of the log with no other collapsed entry, so what is appended to
        // it next will show. For a last run of three with its first collapsed, the count goes from
        // 1 to 0 and then to 2.
        if (!stopped && i == m_entries.size())
            m_tailHiding = false;
    }
    // Removed last, since oldest refers into the deque.
    m_entries.pop_front();
}

void LogWindow::ToggleCollapsed(size_t index)
{
    // Only the entry's own run changes: its shown entries are those up to
    // its first collapsed one.
    const std::string& source = m_entries[index].m_source;
    size_t first = index;
    while (first > 0 && m_entries[first - 1].m_source == source)
        --first;
    size_t end = index + 1;
    while (end < m_entries.size() && m_entries[end].m_source == source)
        ++end;
    auto shown = [&]() {
        size_t count = 0;
        for (size_t i = first; i < end; ++i) {
            ++m_examined;
            ++count;
            if (m_entries[i].m_collapsed)
                break;
        }
        return count;
    };
    // Counted on both sides of the flip, and the difference corrects the total: collapsing the
    // first of five shown entries gives 5 and then 1, so m_visible falls by 4.
    const size_t before = shown();
    m_entries[index].m_collapsed = !m_entries[index].m_collapsed;
    const size_t after = shown();
    m_visible += static_cast<int>(after) - static_cast<int>(before);
    if (end == m_entries.size())
        m_tailHiding = m_entries[first + after - 1].m_collapsed;  // the last shown entry of the run
}

// Colours, levels and an open log file stay. m_nextSequence runs on as well, so no number is given
// to a second entry.
void LogWindow::DoClear()
{
    m_entries.clear();
    m_visible = 0;
    m_tailHiding = false;
    m_targets.clear();
    m_open = false;
    m_offset = 0;
    m_rangeEnd = 0;
    UpdateScrollRange(false);
    update();
}

void LogWindow::DoSave(std::ostream& out)
{
    // Collapsed runs are written in full, and an entry still open gets a line end like the rest.
    for (const LogEntry& e : m_entries) {
        out << e.m_time.Format(FileTimeFormat) << '\t' << e.m_source << '\t' << e.m_text << kLineEnd;
        out.flush();
    }
}

// Takes lines of time, source and text parted by tabs, and passes them through DoAddLine, so the
// line limit, the colours and an open log file apply to them as to new lines. The time in the line
// is not taken over: the entries are stamped as they are loaded.
void LogWindow::DoLoad(std::istream& in)
{
    m_entries.clear();
    m_visible = 0;
    m_tailHiding = false;
    m_targets.clear();
    m_open = false;
    std::string line;
    // Lines of any length are read whole: nothing is cut or lost.
    while (std::getline(in, line)) {
        // getline splits at "\n" and leaves the "\r" of the pair behind.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string::npos ? std::string::npos : line.find('\t', tab1 + 1);
        // An empty line, such as the one at the head of a live log file, also comes this way but
        // makes no entry, as DoAddLine finds no text in it.
        if (tab2 == std::string::npos) {
            DoAddLine("ERROR", line);
            continue;
        }
        std::string source = line.substr(tab1 + 1, tab2 - tab1 - 1);
        if (!source.empty() && source.back() == ':')
            source.pop_back();
        // The added line end closes the entry; without it the next line of the same source would
        // be joined to this one.
        DoAddLine(source, line.substr(tab2 + 1) + kLineEnd);
    }
    // Needed for a stream without lines, where no DoAddLine has brought the range up to date.
    UpdateScrollRange(false);
    update();
}

// A file already open stays the target until it is closed. When opening fails, is_open() stays
// false and lines go to the window alone.
void LogWindow::DoOpenLogFile(const std::string& path)
{
    if (m_logFile.is_open())
        return;
    const size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos) {
        std::error_code ignored;
        std::filesystem::create_directories(path.substr(0, cut + 1), ignored);
    }
    m_logFile.clear();
    // Binary keeps "\r\n" as written, where text mode on Windows would turn it into "\r\r\n";
    // append keeps what the file already holds.
    m_logFile.open(path, std::ios::out | std::ios::app | std::ios::binary);
}

// Finds the shown entries afresh by the rule CountAppended counts with: a collapsed entry hides
// those after it until the source changes. The pointers lead into m_entries and hold only until
// their entry is dropped.
std::vector<const LogEntry*> LogWindow::VisibleEntries() const
{
    std::vector<const LogEntry*> shown;
    bool hiding = false;
    const std::string* hidden = nullptr;
    for (const LogEntry& e : m_entries) {
        ++m_examined;
        if (hiding && e.m_source == *hidden)
            continue;
        hiding = false;
        shown.push_back(&e);
        if (e.m_collapsed) {
            hiding = true;
            hidden = &e.m_source;
        }
    }
    return shown;
}

// One line more than is shown, which leaves a blank row at the end: three entries give 56 pixels.
int LogWindow::ContentHeight() const { return LineHeight * (m_visible + 1); }

int LogWindow::ClientWidth() const { return width() - (m_bar->isVisible() ? m_bar->width() : 0); }

void LogWindow::SetOffset(int offset)
{
    // Content smaller than the window does not scroll: the offset stays 0.
    const int lowest = std::min(0, -(m_rangeEnd - ClientHeight()));
    // Offsets run from 0 at the top down into the negative: content 300 high in a window of 200
    // allows -100 to 0. The bar shows the same value with its sign turned.
    m_offset = std::clamp(offset, lowest, 0);
    m_syncing = true;
    m_bar->setValue(-m_offset);
    m_syncing = false;
    update();
}

void LogWindow::UpdateScrollRange(bool followEnd)
{
    const int content = ContentHeight();
    const int page = ClientHeight();
    // Stored before SetOffset is called below, which takes its lowest offset from it.
    m_rangeEnd = content;
    const bool needed = content > page && page > 0;
    m_syncing = true;
    m_bar->setVisible(needed);
    if (needed) {
        const int thickness = m_bar->sizeHint().width();
        m_bar->setGeometry(width() - thickness, 0, thickness, height());
        m_bar->setRange(0, content - page);
        m_bar->setPageStep(page);
        m_bar->setSingleStep(ScrollStep);
    }
    m_syncing = false;
    // Even an unchanged offset is set again, because a shorter content or a taller window may have
    // put it out of range.
    SetOffset(followEnd ? -std::max(0, content - page) : m_offset);
}

void LogWindow::OnVScroll(int code, int position)
{
    int offset = m_offset;
    switch (code) {
    case ScrollLineUp:
        offset += ScrollStep;
        break;
    case ScrollLineDown:
        offset -= ScrollStep;
        break;
    case ScrollPageUp:
        offset += ClientHeight();
        break;
    case ScrollPageDown:
        offset -= ClientHeight();
        break;
    case ScrollTop:
        offset = 0;
        break;
    case ScrollBottom:
        // Comes out positive when the content is shorter than the window; SetOffset brings it back
        // to 0.
        offset = -(m_rangeEnd - ClientHeight());
        break;
    case ScrollThumbTrack:
    case ScrollThumbPosition:
        offset = -position;
        break;
    default:
        return;
    }
    SetOffset(offset);
}

void LogWindow::resizeEvent(QResizeEvent* event)
{
    ModuleWnd::resizeEvent(event);
    UpdateScrollRange(false);
}

void LogWindow::wheelEvent(QWheelEvent* event)
{
    // A wheel notch is 120 units; at three lines a notch that moves the log by 42 pixels.
    const int notches = event->angleDelta().y() / 120;
    const int lines = std::max(1, QApplication::wheelScrollLines());
    SetOffset(m_offset + notches * lines * LineHeight);  // forward: earlier lines
    event->accept();
}

// The binary search relies on m_entries rising by number: entries join only at the back with the
// next number and leave only at the front.
size_t LogWindow::FindEntry(uint64_t sequence) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), sequence,
                               [](const LogEntry& e, uint64_t s) { return e.m_sequence < s; });
    return it != m_entries.end() && it->m_sequence == sequence ? static_cast<size_t>(it - m_entries.begin())
                                                               : std::string::npos;
}

void LogWindow::mouseReleaseEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        // The rectangles are those of the latest paint, and entries may have come or gone since.
        // That is why a target names its entry by number and not by index.
        for (const ClickTarget& target : m_targets) {
            if (!target.rect.contains(p))
                continue;
            if (const size_t at = FindEntry(target.sequence); at != std::string::npos) {  // pruned entries are gone
                ToggleCollapsed(at);
                // Collapsing changes the content height, so the range must follow before the
                // repaint.
                UpdateScrollRange(false);
                update();
            }
            break;
        }
    }
    ModuleWnd::mouseReleaseEvent(event);
}

std::vector<QRect> LogWindow::ClickTargets() const
{
    std::vector<QRect> rects;
    for (const ClickTarget& t : m_targets)
        rects.push_back(t.rect);
    return rects;
}

std::string LogWindow::RowText(const LogEntry& e)
{
    std::string source = e.m_source;
    // Padding to a fixed width lines up the texts in the fixed-pitch font: "COM" gets five blanks.
    if (source.size() < SourceWidth)
        source.append(SourceWidth - source.size(), ' ');
    return e.m_time.Format("%H:%M:%S ") + source + " " + e.m_text;
}

void LogWindow::Draw(QPainter& g)
{
    const int w = ClientWidth();
    const int h = height();
    const QColor windowColour = QColor::fromRgba(BackgroundColour());
    g.fillRect(QRect(-1, -1, width() + 2, h + 2), windowColour);
    // Rebuilt on each paint from the rows in view, so a row scrolled out cannot be clicked.
    m_targets.clear();
    const Picture collapsed = ImageLib::GetImage("LogCollapsed.png");
    const Picture expanded = ImageLib::GetImage("LogExpanded.png");
    const std::vector<const LogEntry*> shown = VisibleEntries();
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    int y = m_offset;
    for (const LogEntry* e : shown) {
        const QRect row(0, y, w, LineHeight);
        y += LineHeight;
        // y has already moved on, so a skipped row still takes its space. bottom() is the last
        // pixel inside the row: at -14 it is -1 and the row is skipped, at -13 it is 0 and one
        // pixel line is painted.
        if (row.bottom() < 0 || row.top() >= h)
            continue;
        const Argb back = e->m_textColour != 0 ? ColourRefToArgb(e->m_backColour) : BackgroundColour();
        g.fillRect(row, QColor::fromRgba(back));
        TextStyle& style = m_style;
        style.SetColour(ColourRefToArgb(e->m_textColour));
        // Text starts 21 pixels in, 5 of margin and 16 for the toggle, and ends 5 before the right
        // edge. Rows without a toggle keep the same indent.
        style.DrawInRect(g, RowText(*e), QRectF(row.x() + 5 + 16, row.y(), row.width() - 10 - 16, row.height()));
        if (e->m_toggle) {
            // The picture fits the row: the target is 16 wide, the row less
            // two pixels above and below.
            const QRect target(5, row.y() + 2, 16, LineHeight - 4);
            const Picture& icon = e->m_collapsed ? collapsed : expanded;
            if (IsDrawable(icon)) {
                CPrintRect place(0, 0, icon.width(), icon.height());
                place.Align(
                    CPrintRect(target.x(), target.y(), target.x() + target.width(), target.y() + target.height()),
                    BitSet::Of({AlignFit, AlignVCentre}));
                g.drawImage(QRect(static_cast<int>(place.m_left), static_cast<int>(place.m_top),
                                  static_cast<int>(place.Width()), static_cast<int>(place.Height())),
                            SharpPicture(g, icon));
            }
            // Recorded even when the picture cannot be drawn, so the run can still be toggled.
            m_targets.push_back({target, e->m_sequence});
        }
    }
}
