/*
 * Carries a pattern error from the reporting thread to a warning box on the GUI thread, inside a
 * heap object that holds its own copy of the error and deletes itself once run or dropped.
 */
#include "forms/patternerrorbox.h"

#include <QApplication>
#include <QMessageBox>

#include "framework/validation.h"
#include "platform/guithread.h"

namespace {

class PatternErrorCall : public platform::GuiCall {
public:
    explicit PatternErrorCall(PatternError error) : m_error(std::move(error)) { }
    void Run() override
    {
        QMessageBox::warning(QApplication::activeWindow(), QString::fromLatin1(PatternError::Title()),
                             QString::fromLatin1(m_error.Text().c_str()));
        delete this;
    }
    void Drop() override { delete this; }

private:
    PatternError m_error;
};

}  // namespace

void InstallPatternErrorBox()
{
    SetPatternErrorSink([](const PatternError& error) {
        auto* call = new PatternErrorCall(error);
        // A call that could not be posted will be neither run nor dropped, so it is still owned
        // here.
        if (!platform::PostGuiCall(call))
            delete call;
    });
}
