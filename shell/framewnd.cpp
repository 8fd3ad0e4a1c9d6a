/*
 * Paints a window's whole client area from a stored background and lets subclasses add to it by
 * overriding Draw. FrameWndParams carries the background into Create, which stores it before the
 * window can be shown; paintEvent then prepares a painter and calls Draw, whose default goes to
 * DrawBackground. That function is static and takes all it needs as arguments, so it can also
 * paint a part of a window. Focus events update the flag first and then call the OnFocusChanged
 * hook.
 */
#include "shell/framewnd.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QToolTip>

#include "shell/sharppicture.h"

Argb SystemWindowColour()
{
    // The palette belongs to the GUI application. Without one, as in a program that has only a
    // QCoreApplication, opaque white is the answer.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0xFFFFFFFFu;
    return 0xFF000000u | (QApplication::palette().color(QPalette::Base).rgb() & 0x00FFFFFFu);
}

FrameWndParams::FrameWndParams() : m_colour(SystemWindowColour()) { }

FrameWndParams FrameWndParams::WithColour(Argb colour)
{
    FrameWndParams p;
    p.m_colour = colour;
    return p;
}

FrameWndParams FrameWndParams::WithImage(const Picture& picture)
{
    FrameWndParams p;
    // DrawBackground falls back to this colour when the picture is null or without area.
    p.m_colour = 0xFF000000u;
    p.m_tile = true;
    p.m_picture = picture;
    return p;
}

FrameWndParams FrameWndParams::FromParts(Argb colour, const BitSet& alignment, const Picture& picture)
{
    FrameWndParams p;
    p.m_colour = colour;
    p.m_alignment.Assign(alignment);
    p.m_picture = picture;
    return p;
}

FrameWnd::FrameWnd(bool noPaint, bool doubleBuffered)
    : m_noPaint(noPaint), m_doubleBuffered(doubleBuffered), m_colour(SystemWindowColour())
{
    // Qt no longer clears the area before paintEvent, so Draw has to cover each pixel itself; one
    // left out would show stale content.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

FrameWnd::~FrameWnd() = default;

bool FrameWnd::Create(const FrameWndParams& params, bool controlParent, int style, const QRect& rect, QWidget* parent)
{
    m_colour = params.m_colour;
    m_tile = params.m_tile;
    m_alignment.Assign(params.m_alignment);
    m_picture = params.m_picture;
    if (parent)
        setParent(parent);
    (void)controlParent;  // Qt moves the keyboard focus among children anyway
    // Has to follow setParent, which moves the widget to the parent's origin and hides it.
    // Visibility comes last, so the first paint finds place and background set.
    setGeometry(rect);
    setVisible((style & StyleVisible) != 0);
    return true;
}

void FrameWnd::OnFocusChanged(bool) { }

void FrameWnd::Draw(QPainter& g) { DrawBackground(g, rect(), m_colour, m_tile, m_alignment, m_picture); }

void FrameWnd::DrawBackground(QPainter& g, const QRect& r, Argb colour, bool tile, const BitSet& alignment,
                              const Picture& picture)
{
    const int w = r.width();
    const int h = r.height();
    const QColor fill = QColor::fromRgba(colour);
    if (!IsDrawable(picture)) {
        // A missing picture, or one without area, leaves the colour.
        g.fillRect(QRect(r.x() - 1, r.y() - 1, w + 2, h + 2), fill);
        return;
    }
    const Picture sharp = SharpPicture(g, picture);
    if (tile) {
        // IsDrawable has ruled out sides of zero, with which these steps would never advance. At a
        // width of 100 and a picture width of 40, columns start at 0, 40 and 80, and the last
        // reaches past the edge.
        for (int x = 0; x < w; x += picture.width())
            for (int y = 0; y < h; y += picture.height())
                g.drawImage(QPoint(r.x() + x, r.y() + y), sharp);
        return;
    }
    CPrintRect source(0, 0, picture.width(), picture.height());
    CPrintRect target(r.x(), r.y(), r.x() + w, r.y() + h);
    source.Align(target, alignment);
    const int pl = static_cast<int>(source.m_left);
    const int pt = static_cast<int>(source.m_top);
    const int pw = static_cast<int>(source.Width());
    const int ph = static_cast<int>(source.Height());
    const int pr = pl + pw;
    const int pb = pt + ph;
    g.save();
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    g.drawImage(QRect(pl, pt, pw, ph), sharp);
    g.restore();
    // The four bands around the picture, each reaching one pixel beyond the
    // client edges on its outer sides; integer edges leave no seams.
    const int cl = r.x() - 1, ct = r.y() - 1, cr = r.x() + w + 1, cb = r.y() + h + 1;
    auto band = [&](int left, int top, int right, int bottom) {
        if (right > left && bottom > top)
            g.fillRect(QRect(left, top, right - left, bottom - top), fill);
    };
    // The bands go round the picture like a pinwheel and do not overlap. For a client of 100 by
    // 100 at the origin and a picture of 40 by 20 at (30, 40), they span (-1, -1) to (30, 60),
    // (30, -1) to (101, 40), (70, 40) to (101, 101) and (-1, 60) to (70, 101).
    band(cl, ct, pl, pb);  // left of it, from the top down to its bottom
    band(pl, ct, cr, pt);  // above it, to the right edge
    band(pr, pt, cr, cb);  // right of it, down to the bottom edge
    band(cl, pb, pr, cb);  // below it, from the left edge
}

void FrameWnd::paintEvent(QPaintEvent*)
{
    if (m_noPaint)
        return;
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    Draw(g);
}

void FrameWnd::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_focused = true;
    OnFocusChanged(true);
}

void FrameWnd::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_focused = false;
    OnFocusChanged(false);
}

void ControlWnd::Draw(QPainter& g)
{
    FrameWnd::Draw(g);
    const QRect r = rect();
    QPen pen(QColor::fromRgba(BorderColour), 1);
    pen.setCapStyle(Qt::FlatCap);
    g.save();
    g.setPen(pen);
    // A one-pixel line on the last column: half-pixel position.
    const double x = r.x() + r.width() - 0.5;
    // At a width of 200, x is 199.5 and the pen covers 199 to 200 exactly, so antialiasing does
    // not smear it over two columns.
    g.drawLine(QPointF(x, r.y()), QPointF(x, r.y() + r.height()));
    g.restore();
}

bool FrameWnd::ShowWholeText(QHelpEvent* tip, const std::string& text)
{
    if (text.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(tip->globalPos(), QString::fromLatin1(text), this);
    // True in both cases: the tip event counts as handled even when no tip is shown.
    return true;
}
