/*
 * Shows XML in a read-only box that stretches with its window. Show passes the text on as a call
 * message, and Execute unpacks it, has IndentedXml lay it out and fills the box. IndentedXml
 * breaks a one-line text into indented lines by following the tags and their depth, and gives back
 * the input unchanged when the markup does not add up.
 */
#include "shell/xmlviewwnd.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <string>

#include "core/messages.h"
#include "shell/fonts.h"

namespace {

using ShowCall = Call<XmlViewIf::IdShow, const std::string&>;

// The end of the markup that begins at `at` ('<'): the index of its '>',
// std::string::npos when it does not end.
size_t MarkupEnd(const std::string& text, size_t at)
{
    // The result is the index of the end mark's last character: in "<?a?>" the mark is found at 3,
    // and 3 + 2 - 1 = 4.
    auto until = [&](const char* end) {
        const size_t found = text.find(end, at);
        return found == std::string::npos ? found : found + std::char_traits<char>::length(end) - 1;
    };
    // Comments, CDATA and instructions may hold quotes and '>', so they are told apart before the
    // scan.
    if (text.compare(at, 4, "<!--") == 0)
        return until("-->");
    if (text.compare(at, 9, "<![CDATA[") == 0)
        return until("]]>");
    if (text.compare(at, 2, "<?") == 0)
        return until("?>");
    // A '>' inside an attribute's quotes does not end the tag, and a new '<' outside quotes means
    // the tag was never closed.
    char quote = 0;
    for (size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        } else if (c == '<') {
            return std::string::npos;
        }
    }
    return std::string::npos;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string IndentedXml(const std::string& text)
{
    // A text with a line feed counts as laid out already and stays as it is.
    if (text.find('\n') != std::string::npos)
        return text;
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first]))
        ++first;
    if (first >= text.size() || text[first] != '<')
        return text;
    std::string out;
    int depth = 0;
    bool inlineText = false;  // the last opening tag holds text on its line
    auto newLine = [&](int level) {
        if (!out.empty())
            out += "\r\n";
        out.append(static_cast<size_t>(std::max(level, 0)) * 2, ' ');
    };
    size_t at = first;
    while (at < text.size()) {
        if (text[at] != '<') {
            const size_t next = std::min(text.find('<', at), text.size());
            size_t begin = at;
            size_t end = next;
            while (begin < end && IsBlank(text[begin]))
                ++begin;
            while (end > begin && IsBlank(text[end - 1]))
                --end;
            if (begin < end) {
                // Text stays on its tag's line only if it fills the element alone. Before another
                // child it gets a line of its own, and so does the closing tag.
                const bool closes = next < text.size() && text.compare(next, 2, "</") == 0;
                if (!(inlineText && closes))
                    newLine(depth);
                out.append(text, begin, end - begin);
                inlineText = inlineText && closes;
            }
            at = next;
            continue;
        }
        const size_t end = MarkupEnd(text, at);
        if (end == std::string::npos)
            return text;
        const std::string tag = text.substr(at, end - at + 1);
        at = end + 1;
        if (tag.compare(0, 2, "</") == 0) {
            // Names are not compared, only counted: one closing tag too many gives back the text
            // as it came.
            if (--depth < 0)
                return text;
            if (!inlineText)
                newLine(depth);
            out += tag;
            inlineText = false;
            continue;
        }
        newLine(depth);
        out += tag;
        // Declarations, comments and tags that end in "/>" have no closing tag and leave the depth
        // alone.
        const bool opens
            = tag.compare(0, 2, "<?") != 0 && tag.compare(0, 2, "<!") != 0 && tag.compare(tag.size() - 2, 2, "/>") != 0;
        if (opens) {
            ++depth;
            // Text right after it stays on its line, and so does its end.
            size_t next = at;
            while (next < text.size() && IsBlank(text[next]))
                ++next;
            inlineText = next < text.size() && text[next] != '<';
        } else {
            inlineText = false;
        }
    }
    // An element left open also gives back the input.
    return depth == 0 ? out : text;
}

XmlViewWnd::XmlViewWnd() : ClosableCalls<ModuleWnd>(false, true) { }

XmlViewWnd::~XmlViewWnd() { CloseCalls(); }

bool XmlViewWnd::Create(const FrameWndParams& params, int style, const QRect& rect, QWidget* parent)
{
    if (!FrameWnd::Create(FrameWndParams::WithColour(params.m_colour), false, style, rect, parent))
        return false;
    // Attach takes the present size as design size and drops registrations, so it precedes
    // AddWindow, which in turn records the rectangle the box was given before.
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
    return true;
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
        const std::string laidOut = IndentedXml(text);
        QString shown = QString::fromLatin1(laidOut.data(), static_cast<qsizetype>(laidOut.size()));
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m_edit->setPlainText(shown);
    });
}

void XmlViewWnd::resizeEvent(QResizeEvent* event)
{
    // UpdateScrollBars ends with Layout, so the box follows the window without a further call.
    ModuleWnd::resizeEvent(event);
    m_aligner.UpdateScrollBars(width(), height());
}
