/*
 * Places the children of one parent from rectangles recorded against a design size. Attach sets
 * the parent and the design size and drops earlier registrations, so it comes before AddWindow.
 * UpdateScrollBars takes the client size, refreshes the scroll ranges, clamps the offsets, syncs
 * the bars and runs Layout. A scroll request changes an offset, which is 0 or negative and which
 * Layout adds to the recorded positions. Layout also writes the placement that RestorePlacement
 * reads back.
 */
#include "shell/windowaligner.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QVariant>

#include <algorithm>

#include "platform/settingsstore.h"

namespace {

const char* const kLayoutSection = "WindowLayout";

// a / n rounded up, for n > 0 and a of either sign.
int CeilDiv(long long a, int n)
{
    // Division cuts towards zero, which already rounds a negative a up: -7 / 3 gives -2, while 7 /
    // 3 gives 2 and needs the step to 3.
    long long q = a / n;
    if (a % n != 0 && a > 0)
        ++q;
    return static_cast<int>(q);
}

bool PositionsUsable()
{
    // Wayland lets a client neither read nor set its window position.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

// A share ends where the next one starts, so no pixel is lost: extra 10 for 3 members gives the
// starts 0, 4, 7 and the end 10. The product is taken in long long against overflow.
int GroupShareStart(int k, int extra, int n) { return n > 0 ? CeilDiv(static_cast<long long>(k) * extra, n) : 0; }

// Column 0 gets its content width, the others a part of the list width in proportion to their
// content. List width 300, headers 50, 60, 40 and contents 92, 42, 0 give padded contents 100, 50,
// 0 and total 160, so the widths are 100, 300 * 50 / 160 = 93, and 0.
std::vector<int> FitColumnWidths(int listWidth, bool hasRows, const std::vector<int>& headerWidths,
                                 const std::vector<int>& contentWidths)
{
    const size_t count = std::min(headerWidths.size(), contentWidths.size());
    std::vector<int> content(count);
    long long total = 0;
    for (size_t i = 0; i < count; ++i) {
        content[i] = contentWidths[i];
        if (content[i] != 0) {
            content[i] += 8;
            total += std::max(headerWidths[i], content[i]);
        }
    }
    if (total <= 0)
        total = 1;
    std::vector<int> widths(count, 0);
    int reserve = 0;
    int sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const int header = headerWidths[i];
        int width;
        // A column whose cells are all empty disappears, header included, but only when there are
        // rows; an empty list shows its columns at header width.
        if (content[i] == 0 && hasRows) {
            width = 0;
        } else {
            width = i == 0 ? content[i]
                           : static_cast<int>((listWidth - reserve) * static_cast<long long>(content[i]) / total);
            if (width < header) {
                // Pixels added to reach a header are taken from the width that later columns
                // divide.
                reserve += header - width;
                width = header;
            }
            // The header is applied last and wins over the space left, so the columns may add up
            // to more than the list width.
            width = std::max(std::min(width, listWidth - sum), header);
        }
        widths[i] = width;
        sum += width;
    }
    return widths;
}

CWindowAligner::CWindowAligner() : m_store(&platform::UserSettingsStore()) { }

CWindowAligner::CWindowAligner(platform::SettingsStoreIf& store) : m_store(&store) { }

// The bars belong to the parent and could outlive the aligner, yet their handlers hold this. If
// the parent has deleted them already, the QPointers are null.
CWindowAligner::~CWindowAligner()
{
    delete m_vbar.data();
    delete m_hbar.data();
}

void CWindowAligner::Attach(QWidget* parent, QWidget* designFrom, bool keepMinimum, const std::string& placementName)
{
    QWidget* from = designFrom ? designFrom : parent;
    // The size is copied before the placement is restored, so that resize does not change the
    // design size.
    Attach(parent, from ? from->size() : QSize(), keepMinimum, placementName);
}

void CWindowAligner::Attach(QWidget* parent, QSize designSize, bool keepMinimum, const std::string& placementName)
{
    Clear();
    m_parent = parent;
    m_design = designSize;
    m_keepMinimum = keepMinimum;
    m_offsetX = m_offsetY = 0;
    m_placementName = placementName;
    if (!m_placementName.empty())
        RestorePlacement();
}

// The rectangle is recorded as if unscrolled, so children are registered while the offsets are 0,
// as Attach leaves them. Layout hands out group shares in the order of these calls.
void CWindowAligner::AddWindow(QWidget* window, int anchors, int group, int controlId)
{
    if (!window)
        return;
    QRect r = window->geometry().normalized();
    AlignedWindow record;
    record.window = window;
    record.controlId = controlId;
    record.left = r.x();
    record.top = r.y();
    record.width = r.width();
    record.height = r.height();
    record.rightDistance = m_design.width() - (r.x() + r.width());
    record.bottomDistance = m_design.height() - (r.y() + r.height());
    record.anchors = anchors;
    record.group = group;
    if (group >= 0) {
        if (group >= static_cast<int>(m_groupCounts.size()))
            m_groupCounts.resize(group + 1, 0);
        // Only members that take a share are counted; one with just a group flag is moved by the
        // shares but does not make them smaller.
        if (anchors & (AnchorShareX | AnchorShareY))
            ++m_groupCounts[group];
    }
    if (controlId != -1)
        window->setProperty("controlId", controlId);
    m_windows.push_back(record);
}

// When a child was destroyed, a direct child with the same controlId property takes over its
// record, with the old rectangle and anchors.
QWidget* CWindowAligner::Resolve(AlignedWindow& record) const
{
    if (record.window)
        return record.window;
    if (record.controlId == -1 || !m_parent)
        return nullptr;
    for (QWidget* child : m_parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A child without the property reads as 0, so the validity test keeps it from matching id
        // 0.
        if (child->property("controlId").toInt() == record.controlId && child->property("controlId").isValid()) {
            record.window = child;
            return child;
        }
    }
    return nullptr;
}

void CWindowAligner::Layout()
{
    // Moving children can bring resize events back here, and the flag ends that recursion. With
    // nothing registered the placement is not saved either.
    if (m_inLayout || !m_parent || m_windows.empty())
        return;
    m_inLayout = true;
    std::vector<int> takenX(m_groupCounts.size(), 0);
    std::vector<int> takenY(m_groupCounts.size(), 0);

    int clientW = m_parent->width();
    int clientH = m_parent->height();
    // Below the design size the extra is then 0 and the offsets scroll the children. Design 400
    // and client 300 give extraW 0; without the flag -100, and stretched children shrink.
    if (m_keepMinimum) {
        clientW = std::max(clientW, m_design.width());
        clientH = std::max(clientH, m_design.height());
    }
    const int extraW = clientW - m_design.width();
    const int extraH = clientH - m_design.height();

    for (AlignedWindow& record : m_windows) {
        QWidget* w = Resolve(record);
        if (!w)
            continue;
        const int a = record.anchors;
        const int groupBits = AnchorGroupX | AnchorGroupY | AnchorShareX | AnchorShareY;
        if ((a & groupBits) && record.group >= 0 && record.group < static_cast<int>(m_groupCounts.size())
            && m_groupCounts[record.group] > 0) {
            const int n = m_groupCounts[record.group];
            int& kx = takenX[record.group];
            int& ky = takenY[record.group];
            // kx counts the sharing members already placed. Three members 100 wide at 0, 100 and
            // 200 with extraW 10 become 0 to 104, 104 to 207 and 207 to 310.
            const int left = GroupShareStart(kx, extraW, n) + record.left + m_offsetX;
            int width = record.width;
            if (a & AnchorShareX) {
                width += GroupShareStart(kx + 1, extraW, n) - GroupShareStart(kx, extraW, n);
                ++kx;
            }
            const int top = GroupShareStart(ky, extraH, n) + record.top + m_offsetY;
            int height = record.height;
            if (a & AnchorShareY) {
                height += GroupShareStart(ky + 1, extraH, n) - GroupShareStart(ky, extraH, n);
                ++ky;
            }
            w->setGeometry(left, top, std::max(0, width), std::max(0, height));
        }
        if (a & (AnchorRight | AnchorBottom | AnchorStretchX | AnchorStretchY)) {
            // Read after the group step, so an axis without an edge flag keeps what that step gave
            // it, while an edge flag replaces it on its own axis.
            QRect r = w->geometry();
            int left = r.x(), width = r.width(), top = r.y(), height = r.height();
            if (a & AnchorRight) {
                left = extraW + record.left + m_offsetX;
                width = record.width;
            } else if (a & AnchorStretchX) {
                left = record.left + m_offsetX;
                width = record.width + extraW;
            }
            if (a & AnchorBottom) {
                top = record.top + m_offsetY + extraH;
                height = record.height;
            } else if (a & AnchorStretchY) {
                top = record.top + m_offsetY;
                height = record.height + extraH;
            }
            w->setGeometry(left, top, std::max(0, width), std::max(0, height));
        }
        // AnchorFixed is 0, so the whole value is compared instead of a bit. The size stays the
        // widget's own.
        if (a == AnchorFixed)
            w->move(record.left + m_offsetX, record.top + m_offsetY);
        if (a & AnchorFitColumns) {
            if (auto* list = qobject_cast<QAbstractItemView*>(w))
                FitListColumns(list);
        }
    }
    if (m_vbar)
        m_vbar->raise();
    if (m_hbar)
        m_hbar->raise();
    m_parent->update();
    SavePlacement();
    m_inLayout = false;
}

int CWindowAligner::ClampOffset(int offset, int page, int content)
{
    // Content smaller than the page cannot scroll: the offset stays 0.
    const int lowest = std::min(0, page - content);
    // Page 300 and content 500 allow -200 to 0. The cap at 0 above also keeps the bounds in order,
    // as std::clamp requires.
    return std::clamp(offset, lowest, 0);
}

// An offset is the negated scroll position, so moving down or right subtracts. The clamp after the
// switch catches overshoot; other codes, such as ScrollEnd, change nothing.
void CWindowAligner::Scroll(int& offset, const Range& range, int code, int position)
{
    switch (code) {
    case ScrollLineUp:
        offset += LineStep;
        break;
    case ScrollLineDown:
        offset -= LineStep;
        break;
    case ScrollPageUp:
        offset += range.page;
        break;
    case ScrollPageDown:
        offset -= range.page;
        break;
    case ScrollTop:
        offset = 0;
        break;
    case ScrollBottom:
        offset = range.page - range.max;
        break;
    case ScrollThumbTrack:
    case ScrollThumbPosition:
        offset = -position;
        break;
    default:
        return;
    }
    offset = std::min(ClampOffset(offset, range.page, range.max), -range.min);
    Layout();
    SyncScrollBars();
}

void CWindowAligner::OnVScroll(int code, int position) { Scroll(m_offsetY, m_rangeY, code, position); }

void CWindowAligner::OnHScroll(int code, int position) { Scroll(m_offsetX, m_rangeX, code, position); }

void CWindowAligner::UpdateScrollBars(int clientWidth, int clientHeight)
{
    m_rangeY = Range{0, m_design.height(), clientHeight};
    m_rangeX = Range{0, m_design.width(), clientWidth};
    // A larger client allows less scrolling: with content 500, offset -200 becomes -50 when the
    // client grows to 450, which leaves no gap.
    m_offsetY = ClampOffset(m_offsetY, clientHeight, m_design.height());
    m_offsetX = ClampOffset(m_offsetX, clientWidth, m_design.width());
    SyncScrollBars();
    Layout();
}

void CWindowAligner::SetContentSize(int width, int height)
{
    // An unchanged size does no layout, so after SetChildRect alone Layout has to be called.
    if (QSize(width, height) == m_design)
        return;
    m_design = QSize(width, height);
    if (m_parent)
        UpdateScrollBars(m_parent->width(), m_parent->height());
}

// Changes only the record, in design coordinates without the scroll offset; the child moves at the
// next Layout.
void CWindowAligner::SetChildRect(QWidget* window, int left, int top, int width, int height)
{
    for (AlignedWindow& record : m_windows) {
        if (record.window != window)
            continue;
        const int oldRight = record.left + record.width;
        const int oldBottom = record.top + record.height;
        record.rightDistance -= (left + width) - oldRight;
        record.bottomDistance -= (top + height) - oldBottom;
        record.left = left;
        record.top = top;
        record.width = width;
        record.height = height;
    }
}

bool CWindowAligner::FitListColumns(QAbstractItemView* list)
{
    if (!list || !list->model())
        return true;
    QHeaderView* header = nullptr;
    if (auto* tree = qobject_cast<QTreeView*>(list))
        header = tree->header();
    else if (auto* table = qobject_cast<QTableView*>(list))
        header = table->horizontalHeader();
    if (!header)
        return true;
    QAbstractItemModel* model = list->model();
    const QFontMetrics metrics(header->font());
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    int imageWidth = 0;
    if (rows > 0 && !model->data(model->index(0, 0), Qt::DecorationRole).isNull())
        imageWidth = list->iconSize().width();
    std::vector<int> headers(columns), contents(columns);
    for (int c = 0; c < columns; ++c) {
        // The header's text with its padding; where the header draws a sort
        // arrow inside it, at least the room the style gives the text beside
        // the arrow (else the arrow covers the text's end).
        headers[c] = metrics.horizontalAdvance(model->headerData(c, Qt::Horizontal).toString()) + 15;
        if (header->isSortIndicatorShown())
            headers[c] = std::max(headers[c], header->sectionSizeHint(c));
        int widest = 0;
        for (int r = 0; r < rows; ++r) {
            // Rows 0 to 21 are always measured. If they are all empty the search goes on to the
            // first text, because a width of 0 would hide the column.
            if (r > 21 && widest > 0)
                break;  // long lists: the first rows decide
            QString text = model->data(model->index(r, c)).toString();
            if (!text.isEmpty())
                widest = std::max(widest, metrics.horizontalAdvance(text) + 22);
        }
        // An empty column 0 stays 0 despite the image, as 0 is the mark for no content.
        if (widest > 0 && c == 0)
            widest += imageWidth;
        contents[c] = widest;
    }
    std::vector<int> widths = FitColumnWidths(list->viewport()->width(), rows > 0, headers, contents);
    header->setStretchLastSection(false);  // the widths are set, not stretched
    for (int c = 0; c < columns; ++c)
        header->resizeSection(c, widths[c]);
    list->viewport()->update();
    return true;
}

bool CWindowAligner::GetMinTrackSize(QSize& minimum) const
{
    if (m_design.width() == 0 && m_design.height() == 0)
        return false;
    minimum = m_design;
    return true;
}

bool CWindowAligner::Clear()
{
    bool any = !m_windows.empty() || !m_groupCounts.empty();
    m_windows.clear();
    m_groupCounts.clear();
    return any;
}

void CWindowAligner::SavePlacement()
{
    if (m_placementName.empty() || !m_parent || m_parent->isMinimized())
        return;
    const bool maximized = m_parent->isMaximized() || m_parent->isFullScreen();
    // A maximised window keeps its normal rectangle for the next start.
    QRect r = maximized && m_parent->normalGeometry().isValid() ? m_parent->normalGeometry() : m_parent->geometry();
    const std::string& n = m_placementName;
    if (PositionsUsable()) {
        m_store->WriteInt(kLayoutSection, n + "_X", r.x());
        m_store->WriteInt(kLayoutSection, n + "_Y", r.y());
    }
    m_store->WriteInt(kLayoutSection, n + "_W", r.width());
    m_store->WriteInt(kLayoutSection, n + "_H", r.height());
    m_store->WriteInt(kLayoutSection, n + "_M", maximized ? MaximizedBit : 0);
}

// The size is cut first, so that both edges can fit. In an area from 0 to 1919 a window at 1500,
// 800 wide, ends at 2299 and is moved to start at 1120.
QRect CWindowAligner::FitIntoArea(QRect window, const QRect& area)
{
    if (area.isEmpty())
        return window;
    window.setSize(window.size().boundedTo(area.size()));
    if (window.right() > area.right())
        window.moveRight(area.right());
    if (window.bottom() > area.bottom())
        window.moveBottom(area.bottom());
    if (window.left() < area.left())
        window.moveLeft(area.left());
    if (window.top() < area.top())
        window.moveTop(area.top());
    return window;
}

void CWindowAligner::RestorePlacement(const std::string& newName)
{
    // The new name is kept, so later saves go under it too.
    if (!newName.empty())
        m_placementName = newName;
    if (m_placementName.empty() || !m_parent)
        return;
    const std::string& n = m_placementName;
    QRect current = m_parent->geometry();
    int x = current.x(), y = current.y(), w = current.width(), h = current.height(), m = 0;
    m_store->ReadInt(kLayoutSection, n + "_X", x);
    m_store->ReadInt(kLayoutSection, n + "_Y", y);
    m_store->ReadInt(kLayoutSection, n + "_W", w);
    m_store->ReadInt(kLayoutSection, n + "_H", h);
    m_store->ReadInt(kLayoutSection, n + "_M", m);
    QRect wanted(x, y, std::max(1, w), std::max(1, h));
    // A child's geometry is relative to its parent, so screens are compared for top-level windows
    // only.
    if (m_parent->isWindow()) {
        // A placement saved on a screen that is gone is moved onto one.
        bool onScreen = false;
        for (QScreen* screen : QGuiApplication::screens())
            onScreen = onScreen || screen->availableGeometry().intersects(wanted);
        if (!onScreen) {
            if (QScreen* primary = QGuiApplication::primaryScreen()) {
                QRect area = primary->availableGeometry();
                wanted.setSize(wanted.size().boundedTo(area.size()));
                wanted.moveTopLeft(area.topLeft());
            }
        }
        // The window fits the available area of its screen (a size from a
        // larger screen or a higher scale factor would leave its bars off
        // screen).
        QScreen* screen = QGuiApplication::screenAt(wanted.center());
        if (!screen)
            screen = m_parent->screen() ? m_parent->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            // Its frame too, where the window has one already.
            const QRect frame = m_parent->frameGeometry(), inner = m_parent->geometry();
            // setGeometry places the inside without the frame, so the area is reduced by the
            // frame: a title bar 30 high lowers its top by 30.
            const QRect area
                = screen->availableGeometry().adjusted(inner.left() - frame.left(), inner.top() - frame.top(),
                                                       inner.right() - frame.right(), inner.bottom() - frame.bottom());
            wanted = FitIntoArea(wanted, area);
        }
    }
    if (PositionsUsable())
        m_parent->setGeometry(wanted);
    else
        m_parent->resize(wanted.size());
    m_parent->update();
    // Set after the rectangle, so leaving the maximised state returns to it. Other state bits are
    // kept.
    if (m > 0)
        m_parent->setWindowState(m_parent->windowState() | Qt::WindowMaximized);
    else
        m_parent->setWindowState(m_parent->windowState() & ~Qt::WindowMaximized);
}

void CWindowAligner::EnableScrollBars(bool enable)
{
    m_scrollBars = enable;
    if (!enable) {
        delete m_vbar.data();
        delete m_hbar.data();
        return;
    }
    // Without a parent only the flag is set; call again after Attach to get the bars.
    if (!m_parent)
        return;
    if (!m_vbar) {
        m_vbar = new QScrollBar(Qt::Vertical, m_parent);
        // The bar is the context object, so the connection ends with it. A value set by
        // SyncScrollBars already equals the negated offset and starts no new scroll.
        QObject::connect(m_vbar, &QScrollBar::valueChanged, m_vbar, [this](int v) {
            if (-m_offsetY != v)
                OnVScroll(ScrollThumbTrack, v);
        });
    }
    if (!m_hbar) {
        m_hbar = new QScrollBar(Qt::Horizontal, m_parent);
        QObject::connect(m_hbar, &QScrollBar::valueChanged, m_hbar, [this](int v) {
            if (-m_offsetX != v)
                OnHScroll(ScrollThumbTrack, v);
        });
    }
    SyncScrollBars();
}

void CWindowAligner::SyncScrollBars()
{
    if (!m_scrollBars || !m_parent || !m_vbar || !m_hbar)
        return;
    const bool needV = m_rangeY.max > m_rangeY.page && m_rangeY.page > 0;
    const bool needH = m_rangeX.max > m_rangeX.page && m_rangeX.page > 0;
    const int thickness = m_vbar->sizeHint().width();
    const int w = m_parent->width();
    const int h = m_parent->height();
    m_vbar->setVisible(needV);
    m_hbar->setVisible(needH);
    if (needV) {
        // The corner is left free when both bars show, so they do not overlap.
        m_vbar->setGeometry(w - thickness, 0, thickness, h - (needH ? thickness : 0));
        m_vbar->setRange(0, m_rangeY.max - m_rangeY.page);
        m_vbar->setPageStep(m_rangeY.page);
        m_vbar->setSingleStep(LineStep);
        // The range is set before the value, since a bar limits its value to its range.
        m_vbar->setValue(-m_offsetY);
    }
    if (needH) {
        m_hbar->setGeometry(0, h - thickness, w - (needV ? thickness : 0), thickness);
        m_hbar->setRange(0, m_rangeX.max - m_rangeX.page);
        m_hbar->setPageStep(m_rangeX.page);
        m_hbar->setSingleStep(LineStep);
        m_hbar->setValue(-m_offsetX);
    }
}
