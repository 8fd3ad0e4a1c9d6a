// The XML view: long texts scroll in the box, and the user cannot change
// what it shows.
#include "shell/xmlviewwnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <memory>
#include <string>

#include "tests/shell/modulefakes.h"
#include "tests/support/guipictures.h"

namespace {

using namespace windowtest;

// Shows texts in an XmlViewWnd and checks what its editor then holds, how it scrolls and how it
// follows the window. SetUp makes a fresh 500x300 view for each test, ShowFromModule loads a text
// and Shown reads it back. The layout of one-line XML is also tested on its own, without a window.
// The editor returns line ends as a single \n, so texts given with \r\n are compared in that form.
class XmlViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<XmlViewWnd>();
        ASSERT_EQ(view->Create(FrameWndParams::WithColour(0xFFFFFFFF), FrameWnd::StyleChild | FrameWnd::StyleVisible,
                               QRect(0, 0, 500, 300), nullptr),
                  1);
        view->show();
    }
    // The result starts at -1, so a Show that was never run cannot pass for the 0 the tests
    // expect. The lambda writes to locals by reference and is therefore run before this method
    // returns.
    int ShowFromModule(const std::string& text)
    {
        int result = -1;
        EXPECT_TRUE(RunAsModule([&] { result = view->Show(text); }));
        return result;
    }
    std::string Shown() const { return view->Editor()->toPlainText().toStdString(); }

    std::unique_ptr<XmlViewWnd> view;
};

TEST_F(XmlViewTest, ThousandsOfLinesScrollInsideTheBox)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += " <Line Number=\"" + std::to_string(i) + "\"/>\r\n";
    ASSERT_EQ(ShowFromModule(text), 0);
    QPlainTextEdit* edit = view->Editor();
    // Each of the 5000 lines ends with a line break, and the last break opens one more, empty
    // block. Block numbers start at 0, so 4999 is the last line with text.
    EXPECT_EQ(edit->document()->blockCount(), 5001);
    EXPECT_EQ(edit->document()->findBlockByNumber(4999).text().toStdString(), " <Line Number=\"4999\"/>");
    QScrollBar* bar = edit->verticalScrollBar();
    // QPlainTextEdit scrolls by lines, so the maximum is close to the number of lines and not a
    // pixel height.
    ASSERT_GT(bar->maximum(), 4000);
    bar->setValue(bar->maximum());
    // The point near the top left corner gives the first visible line, which proves that the view
    // really moved to the end.
    EXPECT_GT(edit->cursorForPosition(QPoint(5, 5)).blockNumber(), 4900);
    EXPECT_EQ(view->Aligner().VerticalOffset(), 0) << "the box scrolls, not the window";

    // An empty text replaces the former one and is no error.
    ASSERT_EQ(ShowFromModule(""), 0);
    EXPECT_EQ(Shown(), "");
}

// Each level adds two spaces, and no line break follows the last line. An element with nothing but
// text stays on one line, as <User>admin</User> does, while one with child elements gets separate
// lines for its tags. A text that already has line breaks or is not complete XML comes back
// unchanged.
TEST(IndentedXmlTest, OneLineOfXmlIsLaidOutByDepthAndOtherTextsStayAsTheyAre)
{
    const std::pair<std::string, std::string> cases[] = {
        // A device's log book: one line.
        {"<Log _=\"Login\"><E T=\"1\"/><E T=\"2\"><User>admin</User></E></Log>",
         "<Log _=\"Login\">\r\n  <E T=\"1\"/>\r\n  <E T=\"2\">\r\n    <User>admin</User>\r\n  </E>\r\n</Log>"},
        // A '>' inside an attribute value, a comment, siblings at the top.
        {"<A x=\"a>b\"/><!-- c --><B>t u</B>", "<A x=\"a>b\"/>\r\n<!-- c -->\r\n<B>t u</B>"},
        {"<?xml version=\"1.0\"?><R><S/></R>", "<?xml version=\"1.0\"?>\r\n<R>\r\n  <S/>\r\n</R>"},
        // Text between elements takes a line of its own.
        {"<R><S/>tail</R>", "<R>\r\n  <S/>\r\n  tail\r\n</R>"},
        // Left as they are: line ends of its own, no XML, broken XML.
        {"<R>\r\n <S/>\r\n</R>", "<R>\r\n <S/>\r\n</R>"},
        {"path not found", "path not found"},
        {"<R><S></R", "<R><S></R"},
        {"<R><S>", "<R><S>"},
        {"</R>", "</R>"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(IndentedXml(in), out) << in;
}

// Checks that Show itself lays out a one-line text, not just the function behind the table above.
TEST_F(XmlViewTest, ALogBookOfOneLineIsShownOneElementALine)
{
    ASSERT_EQ(ShowFromModule("<Log><E T=\"1\"/><E T=\"2\"/></Log>"), 0);
    EXPECT_EQ(Shown(), "<Log>\n  <E T=\"1\"/>\n  <E T=\"2\"/>\n</Log>");
}

TEST_F(XmlViewTest, TypingChangesNothing)
{
    ASSERT_EQ(ShowFromModule("<ZUVO>\r\n</ZUVO>"), 0);
    QPlainTextEdit* edit = view->Editor();
    edit->setFocus();
    // At the end of the text Backspace has a character in front of it that it could remove.
    edit->moveCursor(QTextCursor::End);
    for (int key : {Qt::Key_A, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_A ? QStringLiteral("a") : QString());
        // sendEvent delivers the key at once and straight to the editor, so the text can be
        // compared without running the event loop.
        QApplication::sendEvent(edit, &press);
    }
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(edit, &paste);
    EXPECT_EQ(Shown(), "<ZUVO>\n</ZUVO>");
    EXPECT_TRUE(edit->isReadOnly());
}

TEST_F(XmlViewTest, TheBoxFollowsTheWindowAndKeepsItsDesignSizeWhenSmaller)
{
    // No call to Layout is needed here: resizing the view is enough to move the box along.
    view->resize(800, 600);
    EXPECT_EQ(view->Editor()->size(), QSize(800, 600));
    view->resize(300, 200);
    // Below the design size of 500x300 the box stops shrinking and the view scrolls over it; one
    // line step moves it up by 10 pixels.
    EXPECT_EQ(view->Editor()->size(), QSize(500, 300));
    view->Aligner().OnVScroll(ScrollLineDown, 0);
    EXPECT_EQ(view->Editor()->y(), -10);
}

TEST_F(XmlViewTest, ReviewPicture)
{
    const std::string text
        = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
          "<ZUVO>\r\n"
          " <NALO Version=\"0.1.0\" Creator=\"Nalo\"/>\r\n"
          " <Settings>\r\n"
          "  <USER>\r\n"
          "   <USER Name=\"Boiler house\" TimeZone=\"+0100\"/>\r\n"
          "   <Modem Pin=\"\" DialPrefix=\"0\" Country=\"49\"/>\r\n"
          "   <AddressBook>\r\n"
          "    <Entry Id=\"Contact1\" Name=\"Service desk\" Phone=\"+49301234567\" Email=\"service@example.org\"/>\r\n"
          "    <Entry Id=\"Contact2\" Name=\"Caretaker\" Phone=\"+491701234567\"/>\r\n"
          "   </AddressBook>\r\n"
          "   <Variables>\r\n"
          "    <Variable Id=\"Var1\" Name=\"Temperature\" Type=\"Analog\" Format=\"%.1f\"/>\r\n"
          "    <Variable Id=\"Var2\" Name=\"Tank level\" Type=\"Analog\" Format=\"%d\"/>\r\n"
          "   </Variables>\r\n"
          "  </USER>\r\n"
          " </Settings>\r\n"
          "</ZUVO>\r\n";
    ASSERT_EQ(ShowFromModule(text), 0);
    SaveReviewPicture(Snapshot(*view), "xmlview");
    // The text has 18 lines, and the break after the last one adds an empty block. It brings its
    // own line breaks, so its one-space indentation is kept.
    EXPECT_EQ(view->Editor()->document()->blockCount(), 19);
}

}  // namespace
