// The base of every window the program paints itself: a background colour,
// or a background picture tiled or placed by alignment flags with the colour
// around it, and one overridable drawing operation. ModuleWnd marks the
// module views of the main view's central area, ControlWnd the task pane.
#pragma once

#include <QRect>
#include <QWidget>

#include "core/winmsgthread.h"
#include "platform/picture.h"
#include "shell/paintkit.h"

class QPainter;

// The background of a window to be created.
class QHelpEvent;

class FrameWndParams {
public:
    // The system window colour, made opaque; no picture.
    FrameWndParams();
    static FrameWndParams WithColour(Argb colour);
    // The picture tiled; the colour (opaque black) is never seen.
    static FrameWndParams WithImage(const Picture& picture);
    // The picture placed by the alignment bits, the colour around it.
    static FrameWndParams FromParts(Argb colour, const BitSet& alignment, const Picture& picture);

    Argb m_colour;
    bool m_tile = false;
    BitSet m_alignment;
    Picture m_picture;  // null: none. Shares its data with the library's copy.
};

// The opaque window colour of the system.
Argb SystemWindowColour();

class FrameWnd : public WinMsgThreadAdaptor<QWidget> {
public:
    // Window styles for Create.
    enum Style { StyleChild = 0x40000000, StyleVisible = 0x10000000 };

    // noPaint: the window draws nothing (a child covers it). Painting is
    // always composed off-screen by the window system's backing store;
    // doubleBuffered is kept for the subclasses' sake.
    explicit FrameWnd(bool noPaint = false, bool doubleBuffered = true);
    ~FrameWnd() override;

    // Paints the client area; the default paints the background.
    virtual void Draw(QPainter& g);
    // Takes the background and makes the window a child of parent at rect
    // (parent coordinates), shown when style holds StyleVisible.
    // controlParent: keyboard focus moves among its children. true.
    virtual bool Create(const FrameWndParams& params, bool controlParent, int style, const QRect& rect,
                        QWidget* parent);
    // Called after focus arrived (true) or left (false).
    virtual void OnFocusChanged(bool focused);

    bool IsFocused() const { return m_focused; }
    bool IsNoPaint() const { return m_noPaint; }
    bool IsDoubleBuffered() const { return m_doubleBuffered; }
    Argb BackgroundColour() const { return m_colour; }
    const Picture& BackgroundPicture() const { return m_picture; }

    // The default drawing of a background into a client area of the size
    // given, for windows that paint parts of themselves like one.
    static void DrawBackground(QPainter& g, const QRect& client, Argb colour, bool tile, const BitSet& alignment,
                               const Picture& picture);

protected:
    // Answers a tool tip event with the whole of a text drawn cut where the
    // pointer rests (empty: no text is cut there, and no tip is shown).
    bool ShowWholeText(QHelpEvent* tip, const std::string& text);
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_noPaint;
    bool m_doubleBuffered;
    bool m_focused = false;
    Argb m_colour;
    bool m_tile = false;
    BitSet m_alignment;
    Picture m_picture;
};

// A module view (form, entity list, XML view, communication log).
class ModuleWnd : public FrameWnd {
public:
    explicit ModuleWnd(bool noPaint = false, bool doubleBuffered = true) : FrameWnd(noPaint, doubleBuffered) { }
};

// The task pane's base: the background with a light grey line along the
// right edge, the seam to the module view.
class ControlWnd : public FrameWnd {
public:
    static constexpr Argb BorderColour = 0xFFD0D0D0u;

    ControlWnd() : FrameWnd(false, true) { }
    void Draw(QPainter& g) override;
};

// A picture worth drawing: not null and both sides above zero.
inline bool IsDrawable(const Picture& picture)
{
    return !picture.isNull() && picture.width() > 0 && picture.height() > 0;
}
