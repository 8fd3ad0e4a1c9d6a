// The module switch bar: one 70-pixel cell per module with its picture and
// short name; the current module bright and full size, the others smaller
// and faded; the cell under the mouse bright with its name underlined; a red
// badge with the number of invalid values. With more modules than cells the
// first cells stay and the rest scrolls with two arrow buttons.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/mlstring.h"
#include "framework/moduleswitchif.h"
#include "shell/framewnd.h"
#include "shell/textstyle.h"

class ModuleDef;

struct ModuleSwitchEntry {
    ModuleSwitchEntry(int moduleId, const MLString& label, const Picture& picture);

    // The picture with every pixel's alpha divided by (int)(1 / factor);
    // a null picture for a factor not above 0 or no picture.
    static Picture MakeFaded(const Picture& picture, double factor);

    int m_moduleId;  // 0 for the scroll buttons
    MLString m_label;
    Picture m_picture;
    Picture m_faded;
    Picture m_hover;  // the scroll buttons' only
    QRect m_rect;     // where last drawn; empty when not drawn
    bool m_visible = true;
    int m_invalidCount = 0;
    // What the credits display replaced, to be put back.
    MLString m_ownLabel;
    Picture m_ownPicture;
    bool m_showsCredits = false;
};

class ModuleSwitchWnd : public FrameWnd, public ModuleSwitchIf {
public:
    using SelectModuleCall = Call<91, int>;
    using ShowModuleCall = Call<92, int, bool>;
    using SetInvalidCountCall = Call<93, int, int>;

    static constexpr int CellWidth = 70;
    static constexpr int MaxBadgeCount = 99;
    static constexpr int DefaultPinned = 4;

    ModuleSwitchWnd();
    ~ModuleSwitchWnd() override;

    // user: told about clicks (null: the parent when it is one).
    bool Create(const FrameWndParams& params, int style, const QRect& rect, QWidget* parent,
                ModuleSwitchUserIf* user = nullptr);
    // A cell for the module unless it is invisible. 0.
    int AddModule(const ModuleDef* module);
    void AddEntry(int moduleId, const MLString& label, const Picture& picture);
    // Ctrl+Tab: |steps| visible cells on, wrapping; selects the cell reached
    // (posted) and returns its module id; 0 without visible cells.
    int SelectRelative(int steps);

    int SelectModule(int moduleId) override;
    int ShowModule(int moduleId, bool visible) override;
    int SetInvalidCount(int moduleId, int count) override;
    void Execute(MsgBase* msg) override;

    void Draw(QPainter& g) override;
    // The cell or button at the point (window coordinates), or null.
    const ModuleSwitchEntry* HitTest(QPoint p) const;

    // The hidden credits display: a program-wide switch (the demo phone
    // field sets it); names shown in the cells in turn.
    static void SetCreditsMode(bool on);
    static bool CreditsMode();
    static void SetCreditNames(std::vector<std::string> names);

    const std::deque<ModuleSwitchEntry>& Entries() const { return m_entries; }
    const ModuleSwitchEntry* Selected() const { return m_selected; }
    const ModuleSwitchEntry* Hovered() const { return m_hovered; }
    const ModuleSwitchEntry& LeftButton() const { return m_left; }
    const ModuleSwitchEntry& RightButton() const { return m_right; }
    int ScrollOffset() const { return m_scrollOffset; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ModuleSwitchEntry* Find(int moduleId);
    ModuleSwitchEntry* HitEntry(QPoint p);
    void SetHovered(ModuleSwitchEntry* entry);
    void ShowCredits();
    void RestoreOwn();
    void DrawButton(QPainter& g, ModuleSwitchEntry& button, const QRect& box, bool right);

    std::deque<ModuleSwitchEntry> m_entries;
    ModuleSwitchEntry* m_selected = nullptr;
    ModuleSwitchEntry* m_hovered = nullptr;
    ModuleSwitchEntry* m_pressed = nullptr;  // where the left button went down
    ModuleSwitchEntry m_left;
    ModuleSwitchEntry m_right;
    int m_pinned = DefaultPinned;
    int m_scrollOffset = 0;
    ModuleSwitchUserIf* m_user = nullptr;
    TextStyle m_font;
    TextStyle m_underlined;
    TextStyle m_badgeFont;
    TextStyle m_badgeUnderlined;
};
