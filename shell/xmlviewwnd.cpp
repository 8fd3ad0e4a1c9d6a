#include "shell/xmlviewwnd.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "core/messages.h"
#include "shell/fonts.h"

namespace {

using ShowCall = Call<XmlViewIf::IdShow, const std::string&>;

}  // namespace

XmlViewWnd::XmlViewWnd() : ClosableCalls<ModuleWnd>(false, true) { }

XmlViewWnd::~XmlViewWnd() { CloseCalls(); }

int XmlViewWnd::Create(const FrameWndParams& params, int style, const QRect& rect, QWidget* parent)
{
    if (!FrameWnd::Create(FrameWndParams::WithColour(params.m_colour), false, style, rect, parent))
        return 0;
    m_aligner.Attach(this, static_cast<QWidget*>(nullptr), true);
    m_edit = new QPlainTextEdit(this);
    m_edit->setGeometry(0, 0, rect.width(), rect.height());
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setReadOnly(true);
    m_edit->setUndoRedoEnabled(false);
    QFont font = UiFont(FontHeight);
    m_edit->setFont(font);
    m_edit->show();
    m_aligner.AddWindow(m_edit, AnchorStretchX | AnchorStretchY);
    m_aligner.EnableScrollBars(true);
    m_aligner.UpdateScrollBars(width(), height());
    return 1;
}

int XmlViewWnd::Show(const std::string& text) { return ShowCall::Invoke(this, text); }

void XmlViewWnd::Execute(MsgBase* msg)
{
    if (msg->GetId() != ShowCall::Id)
        return;
    ShowCall::Unpack(msg, [&](const std::string& text) {
        if (!m_edit)
            return;
        // Line ends of either kind end a line of the box.
        QString shown = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m_edit->setPlainText(shown);
    });
}

void XmlViewWnd::resizeEvent(QResizeEvent* event)
{
    ModuleWnd::resizeEvent(event);
    m_aligner.UpdateScrollBars(width(), height());
}
