/*
 * Paints a row of fixed-width module cells and turns mouse input on them into notifications.
 * Requests to select, show or badge a module are posted as messages, which Execute applies to the
 * entries before asking for a repaint. Draw lays the cells out from left to right and records each
 * one's place in its m_rect; hit testing reads those rectangles, so mouse handling depends on the
 * last Draw. A click on a module is only reported to m_user, while the scroll buttons change
 * m_scrollOffset directly. The credits switch and names are shared by all windows of the class.
 */
#include "shell/moduleswitchwnd.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "core/imagelib.h"
#include "framework/moduledef.h"
#include "shell/fonts.h"
#include "shell/sharppicture.h"

namespace {

// Read at each Draw; storing a new value requests no repaint, so the change shows when a window is
// next painted.
std::atomic<bool> creditsOn{false};
std::mutex creditNamesLock;
std::vector<std::string> creditNames = {"Nalo"};

// Right and bottom edges count as inside: with cells at x 0 and 70, a point at x 70 hits both, and
// the one tested first wins.
bool Hits(const QRect& r, QPoint p)
{
    // A cleared rectangle was not drawn and holds no point.
    if (r.width() <= 0 || r.height() <= 0)
        return false;
    return p.x() >= r.x() && p.y() >= r.y() && p.x() <= r.x() + r.width() && p.y() <= r.y() + r.height();
}

// Position and size are cut toward zero separately, so a left of 10.7 and a right of 20.5 give x
// 10 and width 9.
QRect Truncated(const CPrintRect& r)
{
    return QRect(static_cast<int>(r.m_left), static_cast<int>(r.m_top), static_cast<int>(r.Width()),
                 static_cast<int>(r.Height()));
}

}  // namespace

ModuleSwitchEntry::ModuleSwitchEntry(int moduleId, const MLString& label, const Picture& picture)
    : m_moduleId(moduleId), m_label(label), m_picture(picture), m_faded(MakeFaded(picture, 0.333))
{
}

namespace {

QImage Faded(const Picture& picture, int divisor)
{
    // This format keeps colours unmultiplied by alpha, so dividing the alpha alone fades a pixel.
    // In a premultiplied format the colours would need scaling too.
    QImage faded = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < faded.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(faded.scanLine(y));
        for (int x = 0; x < faded.width(); ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), qAlpha(row[x]) / divisor);
    }
    return faded;
}

}  // namespace

Picture ModuleSwitchEntry::MakeFaded(const Picture& picture, double factor)
{
    if (factor <= 0 || !IsDrawable(picture))
        return Picture();
    // 1 / 0.333 is about 3.003 and gives 3, turning alpha 255 into 85. A factor above 1 would give
    // 0, so the lower bound of 1 prevents a division by zero.
    const int divisor = std::max(1, static_cast<int>(1 / factor));
    QImage faded = Faded(picture, divisor);
    ImageLib::AddImage(faded, "");
    // Faded the same way, the picture's copy at twice the size.
    const Picture twice = ImageLib::GetTwice(picture);
    if (!twice.isNull())
        ImageLib::AddTwice(faded, Faded(twice, divisor));
    return faded;
}

ModuleSwitchWnd::ModuleSwitchWnd()
    : FrameWnd(false, true), m_left(0, MLString(), Picture()), m_right(0, MLString(), Picture())
{
    m_font.SetFont(kUiFontFamily, 8, TextStyle::StyleRegular);
    m_underlined.SetFont(kUiFontFamily, 8, TextStyle::StyleUnderline);
    for (TextStyle* s : {&m_font, &m_underlined})
        s->SetFormat(0, TextStyle::AlignCentre, TextStyle::AlignNear, TextStyle::TrimNone);
    for (TextStyle* s : {&m_badgeFont, &m_badgeUnderlined}) {
        s->SetFont(kUiFontFamily, 8, s == &m_badgeFont ? TextStyle::StyleRegular : TextStyle::StyleUnderline);
        s->SetFormat(TextStyle::FlagNoWrap | TextStyle::FlagNoClip, TextStyle::AlignCentre, TextStyle::AlignNear,
                     TextStyle::TrimNone);
        s->SetColour(0xFFFFFFFFu);
    }
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
}

ModuleSwitchWnd::~ModuleSwitchWnd() = default;

bool ModuleSwitchWnd::Create(const FrameWndParams& params, int style, const QRect& rect, QWidget* parent,
                             ModuleSwitchUserIf* user)
{
    // Stays null when neither the argument nor the parent implements the interface; clicks on
    // modules are then dropped. The pointer is not owned and has to stay valid while clicks can
    // arrive.
    m_user = user ? user : dynamic_cast<ModuleSwitchUserIf*>(parent);
    // The buttons' faded picture is the picture itself.
    m_left.m_picture = ImageLib::GetImage("scroll_left.png");
    m_left.m_faded = m_left.m_picture;
    m_left.m_hover = ImageLib::GetImage("scroll_left_on.png");
    m_right.m_picture = ImageLib::GetImage("scroll_right.png");
    m_right.m_faded = m_right.m_picture;
    m_right.m_hover = ImageLib::GetImage("scroll_right_on.png");
    return FrameWnd::Create(params, false, style, rect, parent);
}

// The tool bar name is preferred, with the module's full name as the fallback when that text is
// empty. The result is 0 whether or not a cell was added.
int ModuleSwitchWnd::AddModule(const ModuleDef* module)
{
    if (!module || module->IsInvisible())
        return 0;
    MLString label = module->GetToolBarName();
    if (label.Text("\n").empty())
        label = module->GetName();
    AddEntry(module->GetModuleId(), label, ImageLib::GetImage(module->GetImage()));
    return 0;
}

void ModuleSwitchWnd::AddEntry(int moduleId, const MLString& label, const Picture& picture)
{
    // Appending to a deque leaves existing elements where they are, which m_selected, m_hovered
    // and m_pressed rely on. A vector could move them and leave those pointers dangling.
    m_entries.emplace_back(moduleId, label, picture);
    update();
}

// The first entry wins if an id occurs twice. The scroll buttons are not in m_entries and so are
// not found here.
ModuleSwitchEntry* ModuleSwitchWnd::Find(int moduleId)
{
    for (ModuleSwitchEntry& e : m_entries)
        if (e.m_moduleId == moduleId)
            return &e;
    return nullptr;
}

int ModuleSwitchWnd::SelectModule(int moduleId) { return SelectModuleCall::Post(this, moduleId); }

int ModuleSwitchWnd::ShowModule(int moduleId, bool visible) { return ShowModuleCall::Post(this, moduleId, visible); }

int ModuleSwitchWnd::SetInvalidCount(int moduleId, int count)
{
    return SetInvalidCountCall::Post(this, moduleId, count);
}

void ModuleSwitchWnd::Execute(MsgBase* msg)
{
    switch (msg->GetId()) {
    case SelectModuleCall::Id:
        // An unknown id clears the selection, because Find then returns null. The old cell's area
        // is marked for repainting before m_selected moves on, since its rectangle is reached
        // through that pointer.
        SelectModuleCall::Unpack(msg, [&](int& id) {
            if (m_selected && m_selected->m_moduleId == id)
                return;
            if (m_selected)
                update(m_selected->m_rect);
            m_selected = Find(id);
            if (m_selected)
                update(m_selected->m_rect);
        });
        break;
    case ShowModuleCall::Id:
        ShowModuleCall::Unpack(msg, [&](int& id, bool& visible) {
            if (ModuleSwitchEntry* e = Find(id)) {
                e->m_visible = visible;
                // The whole window is repainted because showing or hiding one cell shifts those
                // after it.
                update();
            }
        });
        break;
    case SetInvalidCountCall::Id:
        SetInvalidCountCall::Unpack(msg, [&](int& id, int& count) {
            if (ModuleSwitchEntry* e = Find(id)) {
                e->m_invalidCount = count;
                update();
            }
        });
        break;
    default:
        return FrameWnd::Execute(msg);
    }
}

// Hidden entries are stepped over without being counted: with three entries, the middle one hidden
// and the first selected, one step forward reaches the third. The start is m_selected, so a
// selection still waiting in Execute's queue is not taken into account.
int ModuleSwitchWnd::SelectRelative(int steps)
{
    const int count = static_cast<int>(m_entries.size());
    // The stepping loop ends only by meeting visible entries, so without this check it would run
    // forever.
    if (std::none_of(m_entries.begin(), m_entries.end(), [](const ModuleSwitchEntry& e) { return e.m_visible; }))
        return 0;
    // Stands for no selection: one step forward then wraps to the first entry, and one step back
    // lands on the last.
    int at = count;
    for (int i = 0; i < count; ++i)
        if (&m_entries[i] == m_selected)
            at = i;
    const int direction = steps < 0 ? -1 : 1;
    // A step count of 0 acts as one step forward.
    int left = std::max(1, std::abs(steps));
    while (left > 0) {
        at += direction;  // from past the end, forward wraps to the first
        if (at >= count)
            at = 0;
        if (at < 0)
            at = count - 1;
        if (m_entries[at].m_visible)
            --left;
    }
    const int id = m_entries[at].m_moduleId;
    SelectModuleCall::Post(this, id);
    return id;
}

void ModuleSwitchWnd::SetCreditsMode(bool on) { creditsOn.store(on); }

bool ModuleSwitchWnd::CreditsMode() { return creditsOn.load(); }

void ModuleSwitchWnd::SetCreditNames(std::vector<std::string> names)
{
    std::lock_guard<std::mutex> lock(creditNamesLock);
    creditNames = std::move(names);
}

// Runs on each Draw in credits mode, so changed names appear at the next paint. Names are dealt
// out in turn, hidden entries included: two names over three entries give first, second, first.
void ModuleSwitchWnd::ShowCredits()
{
    std::vector<std::string> names;
    {
        // The copy lets the lock go before any pictures are loaded.
        std::lock_guard<std::mutex> lock(creditNamesLock);
        names = creditNames;
    }
    if (names.empty())
        return;  // nothing to show: the modules keep their cells
    size_t next = 0;
    for (ModuleSwitchEntry& e : m_entries) {
        // Saved only on the first pass; a later pass would otherwise store a credit name as the
        // module's own label.
        if (!e.m_showsCredits) {
            e.m_ownLabel = e.m_label;
            e.m_ownPicture = e.m_picture;
            e.m_showsCredits = true;
        }
        const std::string& name = names[next];
        next = (next + 1) % names.size();
        e.m_label = MLString(name);
        Picture picture = ImageLib::GetImage(name + ".PNG");
        e.m_picture = IsDrawable(picture) ? picture : e.m_ownPicture;
    }
}

void ModuleSwitchWnd::RestoreOwn()
{
    for (ModuleSwitchEntry& e : m_entries) {
        // Entries that never showed credits have nothing saved, and restoring them would blank
        // their label and picture.
        if (!e.m_showsCredits)
            continue;
        e.m_label = e.m_ownLabel;
        e.m_picture = e.m_ownPicture;
        e.m_showsCredits = false;
    }
}

void ModuleSwitchWnd::DrawButton(QPainter& g, ModuleSwitchEntry& button, const QRect& box, bool right)
{
    const Picture& picture = &button == m_hovered && IsDrawable(button.m_hover) ? button.m_hover : button.m_picture;
    // The rectangle Draw cleared stays empty here, so a button without a picture cannot be
    // clicked.
    if (!IsDrawable(picture))
        return;
    CPrintRect place(0, 0, picture.width(), picture.height());
    place.Align(CPrintRect(box.x(), box.y(), box.x() + box.width(), box.y() + box.height()),
                right ? BitSet::Of({AlignFit, AlignRight}) : BitSet(AlignFit));
    button.m_rect = Truncated(place);
    g.drawImage(button.m_rect, SharpPicture(g, picture));
}

// Lays out the visible entries: the first pinned ones stay and the rest start offset places later.
// At width 420 there are 6 cells; with 9 visible entries, 4 pinned and offset 2, entries 0 to 3, 6
// and 7 are shown. The left button goes on entry 6 and the right one on entry 7; at offset 3 the
// last entry is in view and the right button disappears.
void ModuleSwitchWnd::Draw(QPainter& g)
{
    FrameWnd::Draw(g);
    if (CreditsMode())
        ShowCredits();
    else
        RestoreOwn();
    const QRect r = rect();
    const int visible = static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const ModuleSwitchEntry& e) { return e.m_visible; }));
    const int cells = r.width() / CellWidth;
    const int pinned = std::min(m_pinned, cells - 1);
    const int maxOffset = std::max(visible - cells, 0);
    // Limited for this paint only; m_scrollOffset keeps its value, so a wider window still fills
    // its cells.
    const int offset = std::min(m_scrollOffset, maxOffset);
    m_left.m_rect = QRect();
    m_right.m_rect = QRect();
    g.setRenderHint(QPainter::SmoothPixmapTransform);

    int v = -1;
    int drawn = 0;
    int x = 0;
    for (ModuleSwitchEntry& e : m_entries) {
        // Cleared for hidden and scrolled-out entries too, or they would still catch the mouse at
        // their old place.
        e.m_rect = QRect();
        if (!e.m_visible)
            continue;
        ++v;
        const bool show = v < pinned || (v >= pinned + offset && drawn < cells);
        if (!show)
            continue;
        ++drawn;
        // An entry without a drawable picture still takes up its cell's width, but shows no label
        // and cannot be clicked.
        if (IsDrawable(e.m_picture)) {
            e.m_rect = QRect(x, 5, CellWidth, 88);
            CPrintRect place(0, 0, e.m_picture.width(), e.m_picture.height());
            // Centred without fitting, so the picture keeps its size: one 60 wide starts at x + 5,
            // with its top at 5.
            place.Align(CPrintRect(x, 5, x + CellWidth, 65), BitSet(AlignHCentre));
            QRect pic = Truncated(place);
            const bool hovered = &e == m_hovered;
            if (&e == m_selected)
                g.drawImage(pic, SharpPicture(g, e.m_picture));
            else
                g.drawImage(pic.adjusted(5, 5, -5, -5), SharpPicture(g, hovered ? e.m_picture : e.m_faded));
            if (e.m_invalidCount > 0) {
                // Placed from the full-size picture rectangle, so the badge does not move when the
                // cell is selected or faded.
                const QRect badge(pic.x() + pic.width() - 16, pic.y() + pic.height() - 16, 16, 16);
                const Picture red = ImageLib::GetImage("RedButton.png");
                if (IsDrawable(red))
                    g.drawImage(badge, SharpPicture(g, red));
                const int shown = std::min(e.m_invalidCount, MaxBadgeCount);
                (hovered ? m_badgeUnderlined : m_badgeFont).DrawInRect(g, std::to_string(shown), QRectF(badge));
            }
            (hovered ? m_underlined : m_font).DrawInRect(g, e.m_label.Text("\n"), QRectF(x, 60, CellWidth, 28));
        }
        // Buttons are painted after the cell's content and lie over it, which is why HitEntry
        // tests them first.
        if (maxOffset > 0) {
            const QRect box(x, 0, CellWidth, r.height());
            if (offset > 0 && v == pinned + offset)
                DrawButton(g, m_left, box, false);
            if (v == cells + offset - 1 && v != visible - 1)
                DrawButton(g, m_right, box, true);
        }
        x += CellWidth;
    }
}

const ModuleSwitchEntry* ModuleSwitchWnd::HitTest(QPoint p) const
{
    return const_cast<ModuleSwitchWnd*>(this)->HitEntry(p);
}

ModuleSwitchEntry* ModuleSwitchWnd::HitEntry(QPoint p)
{
    if (Hits(m_left.m_rect, p))
        return &m_left;
    if (Hits(m_right.m_rect, p))
        return &m_right;
    for (ModuleSwitchEntry& e : m_entries)
        if (Hits(e.m_rect, p))
            return &e;
    return nullptr;
}

void ModuleSwitchWnd::SetHovered(ModuleSwitchEntry* entry)
{
    if (entry == m_hovered)
        return;
    if (m_hovered)
        update(m_hovered->m_rect);
    m_hovered = entry;
    if (entry)
        update(entry->m_rect);
    // The selected cell gets no hand cursor because clicking it does nothing.
    if (entry && entry != m_selected)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void ModuleSwitchWnd::mouseMoveEvent(QMouseEvent* event)
{
    SetHovered(HitEntry(event->position().toPoint()));
    FrameWnd::mouseMoveEvent(event);
}

void ModuleSwitchWnd::leaveEvent(QEvent* event)
{
    // No further moves arrive once the mouse is outside, so the highlight has to be removed here.
    SetHovered(nullptr);
    FrameWnd::leaveEvent(event);
}

void ModuleSwitchWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = HitEntry(event->position().toPoint());
    FrameWnd::mousePressEvent(event);
}

void ModuleSwitchWnd::mouseReleaseEvent(QMouseEvent* event)
{
    // The cell under the click, wherever the mouse was last seen moving (a
    // click may come without a move before it, say after the window took no
    // input for a while): pressed and released on the same cell.
    ModuleSwitchEntry* clicked = nullptr;
    if (event->button() == Qt::LeftButton) {
        ModuleSwitchEntry* under = HitEntry(event->position().toPoint());
        if (under && under == m_pressed)
            clicked = under;
        // Forgotten even when the release was elsewhere, so an old press cannot pair with a later
        // release.
        m_pressed = nullptr;
        SetHovered(under);
    }
    if (clicked) {
        if (clicked == &m_left) {
            m_scrollOffset = std::max(m_scrollOffset - 1, 0);
            update();
        } else if (clicked == &m_right) {
            // A loose upper bound; Draw narrows it to the number of visible entries that do not
            // fit.
            m_scrollOffset = std::min(m_scrollOffset + 1, static_cast<int>(m_entries.size()) - 1);
            update();
        } else if (clicked != m_selected && m_user) {
            // The selection is not changed here; the highlight moves only once SelectModule is
            // called.
            m_user->OnModuleClicked(clicked->m_moduleId);
        }
    }
    FrameWnd::mouseReleaseEvent(event);
    if (QWidget* top = window(); top && top != this)
        top->raise();
}
