// The read-only XML view: a text (the XML of the current project) in a
// scrolling text box of the module area.
#pragma once

#include <QPointer>

#include <string>

#include "framework/xmlviewif.h"
#include "shell/callchannel.h"
#include "shell/framewnd.h"
#include "shell/windowaligner.h"

class QPlainTextEdit;

class XmlViewWnd : public ClosableCalls<ModuleWnd>, public XmlViewIf {
public:
    static constexpr int FontHeight = 14;

    XmlViewWnd();
    ~XmlViewWnd() override;

    // A child in the colour of the parameters with its text box over the
    // whole rectangle. True when it is made.
    bool Create(const FrameWndParams& params, int style, const QRect& rect, QWidget* parent);

    // --- XmlViewIf (any thread; waits)
    int Show(const std::string& text) override;

    void Execute(MsgBase* msg) override;

    // --- GUI thread
    QPlainTextEdit* Editor() const { return m_edit; }
    CWindowAligner& Aligner() { return m_aligner; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CWindowAligner m_aligner;
    QPointer<QPlainTextEdit> m_edit;
};

// What the view shows of a text: XML that comes as one line (a device's
// answer) is laid out one element a line, indented by its depth, an element
// holding only text kept on its line; a text with line ends of its own, or
// one that is no well-formed run of tags, stays as it is.
std::string IndentedXml(const std::string& text);
