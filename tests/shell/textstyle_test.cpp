// Drawing text through a text style, with the program's fonts.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QString>

#include <vector>

#include "shell/fonts.h"
#include "shell/textstyle.h"
#include "tests/support/guipictures.h"

namespace {

// Pixels drawn darker than the white background inside the columns x0..x1.
int InkIn(const QImage& image, int x0, int x1)
{
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = x0; x < x1 && x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                ++ink;
    return ink;
}

QImage White(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(0xFFFFFFFFu);
    return image;
}

TEST(FontsTest, TheNamedFacesResolveToInstalledOnes)
{
    QFont ui(QString::fromLatin1(kUiFontFamily));
    EXPECT_EQ(QFontInfo(ui).family(), QStringLiteral("Tahoma"));
    QFont fixed(QString::fromLatin1(kFixedFontFamily));
    EXPECT_TRUE(QFontInfo(fixed).fixedPitch());
}

TEST(TextStyleTest, NothingIsDrawnWithoutAFont)
{
    TextStyle style;
    QImage image = White(80, 20);
    {
        QPainter g(&image);
        style.DrawInRect(g, "Hello", QRectF(0, 0, 80, 20));
        style.DrawAt(g, "Hello", QPointF(0, 0));
    }
    EXPECT_EQ(InkIn(image, 0, 80), 0);
    EXPECT_EQ(style.Measure("Hello").m_cx, 0);
}

TEST(TextStyleTest, TextPlacedByItsTopAndAlignedInItsRectangle)
{
    TextStyle style;
    ASSERT_EQ(style.SetFont(kUiFontFamily, 8, TextStyle::StyleRegular), 0);
    QImage image = White(120, 20);
    {
        QPainter g(&image);
        style.DrawAt(g, "Ab", QPointF(2, 0));
    }
    int topRows = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 20; ++x)
            topRows += qGray(image.pixel(x, y)) < 160;
    EXPECT_GT(topRows, 0) << "the text hangs from the origin, it does not stand on it";

    style.SetFormat(TextStyle::FlagNoWrap, TextStyle::AlignFar, TextStyle::AlignCentre, TextStyle::TrimNone);
    QImage right = White(120, 20);
    {
        QPainter g(&right);
        style.DrawInRect(g, "Ab", QRectF(0, 0, 120, 20));
    }
    EXPECT_EQ(InkIn(right, 0, 90), 0);
    EXPECT_GT(InkIn(right, 100, 120), 0);
}

TEST(TextStyleTest, EllipsisTrimmingKeepsALongLineInsideItsRectangle)
{
    TextStyle style;
    style.SetFont(kUiFontFamily, 8, TextStyle::StyleBold);
    style.SetFormat(TextStyle::FlagNoWrap | TextStyle::FlagNoClip, TextStyle::AlignNear, TextStyle::AlignNear,
                    TextStyle::TrimEllipsisCharacter);
    QImage image = White(200, 20);
    {
        QPainter g(&image);
        style.DrawInRect(g, "A rather long caption that cannot fit", QRectF(0, 0, 60, 20));
    }
    EXPECT_GT(InkIn(image, 0, 60), 0);
    EXPECT_EQ(InkIn(image, 61, 200), 0);
}

// A text cut with an ellipsis ends after its last whole word that fits;
// only a first word that does not fit alone is cut at a character.
TEST(TextStyleTest, AnEllipsisAtAWordEndsAfterTheLastWholeWord)
{
    const QFontMetricsF metrics(QFont(QString::fromLatin1(kUiFontFamily), 8));
    const QString ellipsis(QChar(0x2026));
    auto room = [&](const char* text) { return metrics.horizontalAdvance(QString::fromLatin1(text) + ellipsis) + 1; };
    const struct {
        const char* text;
        double width;
        const char* shown;  // before the ellipsis; null: the text whole
    } cases[] = {
        {"COM20: modem without product", 1000, nullptr},
        {"COM20: modem without product", room("COM20: modem without") + 3, "COM20: modem without"},
        {"Lokal (serielle Schnittstelle)", room("Lokal (serielle") + 8, "Lokal (serielle"},
        {"Lokal (serielle Schnittstelle)", room("Lokal:"), "Lokal"},
        {"/home/user/projects/pump.ZuXML", room("/home/user/") + 2, "/home/user/"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const QString shown = ElideAtWord(text, metrics, c.width);
        EXPECT_EQ(shown.toStdString(), c.shown ? (QString::fromLatin1(c.shown) + ellipsis).toStdString() : c.text)
            << c.text << " in " << c.width;
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << c.text;
    }
    // Not even the first word fits: cut where the room ends.
    const QString cut = ElideAtWord(QStringLiteral("Schnittstellenparameter"), metrics, room("Schnitt"));
    EXPECT_TRUE(cut.endsWith(ellipsis));
    EXPECT_GT(cut.size(), 2);
}

// A right-aligned text longer than its room wraps to lines that are drawn
// whole: none stands out of the rectangle on the left, cut off by it.
TEST(TextStyleTest, ARightAlignedWrappedTextStandsWholeInItsRectangle)
{
    TextStyle style;
    style.SetFont(kUiFontFamily, 8, TextStyle::StyleBold);
    style.SetFormat(0, TextStyle::AlignFar, TextStyle::AlignCentre, TextStyle::TrimEllipsisWord);
    const QFontMetricsF metrics(*style.Font());
    const std::string text = "Downloading the project from the modem";
    const int width = static_cast<int>(metrics.horizontalAdvance(QStringLiteral("Downloading the project from"))) - 1;
    const int line = static_cast<int>(metrics.lineSpacing());
    const int left = 20;
    QImage image = White(left + width + 20, 3 * line);
    {
        QPainter g(&image);
        style.DrawInRect(g, text, QRectF(left, 0, width, 3 * line));
    }
    EXPECT_EQ(InkIn(image, 0, left + 8), 0) << "a line stands out of the rectangle";
    EXPECT_GT(InkIn(image, left + width - 20, left + width), 0);
    EXPECT_TRUE(style.ShowsWhole(text, QRectF(0, 0, width, 3 * line)));
    EXPECT_FALSE(style.ShowsWhole(text, QRectF(0, 0, width, line)));
}

// A wrapped text with an ellipsis fills the lines that fit and cuts the last
// one, instead of giving up the wrapping for one cut line.
TEST(TextStyleTest, AWrappedTextFillsItsLinesAndCutsTheLastOne)
{
    TextStyle style;
    style.SetFont(kUiFontFamily, 8, 0);
    style.SetFormat(TextStyle::FlagNoClip, TextStyle::AlignNear, TextStyle::AlignNear,
                    TextStyle::TrimEllipsisCharacter);
    const int line = static_cast<int>(QFontMetricsF(QFont(QString::fromLatin1(kUiFontFamily), 8)).lineSpacing());
    QImage image = White(200, 4 * line);
    {
        QPainter g(&image);
        style.DrawInRect(g, "A rather long caption that needs more than two lines of this width",
                         QRectF(0, 0, 80, 2 * line + 2));
    }
    auto inkInRows = [&](int y0, int y1) {
        int ink = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        return ink;
    };
    EXPECT_GT(inkInRows(0, line), 0);
    // A line of its own, not the descenders of the first.
    EXPECT_GT(inkInRows(line, 2 * line), inkInRows(0, line) / 2) << "the second line";
    EXPECT_EQ(inkInRows(2 * line + 2, 4 * line), 0) << "nothing below the rectangle";
    EXPECT_EQ(InkIn(image, 81, 200), 0);
}

// The blank runs between the inked column runs of a line of text, left to
// right.
std::vector<int> GapsBetweenGlyphs(const QImage& image)
{
    std::vector<int> gaps;
    int blank = -1;  // blank columns since the last ink; -1 before any
    for (int x = 0; x < image.width(); ++x) {
        if (InkIn(image, x, x + 1) == 0) {
            if (blank >= 0)
                ++blank;
            continue;
        }
        if (blank > 0)
            gaps.push_back(blank);
        blank = 0;
    }
    return gaps;
}

// A slash stands as close to the next glyph as one glyph to another, in the
// bold face too ("TCP/IP", "20/22", never "20/ 22"); a wrapped text cut
// after a line that broke behind a slash goes on without a blank.
TEST(TextStyleTest, ASlashIsDrawnWithoutRoomAfterIt)
{
    for (int style : {TextStyle::StyleRegular, TextStyle::StyleBold}) {
        for (float size : {12.0f, 20.0f}) {  // sizes at which glyphs stand apart
            TextStyle text;
            text.SetFont(kUiFontFamily, size, style);
            QImage image = White(160, 40);
            {
                QPainter g(&image);
                text.DrawAt(g, "20/22", QPointF(4, 4));
            }
            // "2", "0", "/" (touching the "0" or not), "2", "2".
            const std::vector<int> gaps = GapsBetweenGlyphs(image);
            ASSERT_GE(gaps.size(), 3u) << size;
            const int afterSlash = gaps[gaps.size() - 2];
            const int betweenTwos = gaps.back();
            EXPECT_LE(afterSlash, betweenTwos + 1) << "style " << style << ", " << size << " pt";
        }
    }

    TextStyle caption;
    caption.SetFont(kUiFontFamily, 8, TextStyle::StyleRegular);
    caption.SetFormat(0, TextStyle::AlignNear, TextStyle::AlignNear, TextStyle::TrimEllipsisCharacter);
    const QFontMetricsF metrics(*caption.Font());
    const std::string path = "Ordner/Unterordner/Datei";
    const QRectF oneLine(0, 0, metrics.horizontalAdvance(QStringLiteral("Ordner/Unterord")), metrics.height());
    const QString shown = caption.ShownText(path, oneLine);
    EXPECT_FALSE(shown.contains(QStringLiteral("/ "))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Ordner/Unter"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
}

// A caption hung from the top of its row keeps the marks of its capitals:
// "\xdc" shows its dots, which reach above the font's ascent, where the row's
// window ends.
TEST(TextStyleTest, TheMarksOfACapitalAtTheTopAreNotCutOff)
{
    TextStyle caption;
    caption.SetFont(kUiFontFamily, 10, TextStyle::StyleRegular);
    caption.SetFormat(0, TextStyle::AlignFar, TextStyle::AlignNear, TextStyle::TrimEllipsisCharacter);
    auto inkOf = [&](const std::string& text) {
        QImage row = White(140, 17);  // a caption's window: its text from y 1, 16 high
        {
            QPainter g(&row);
            caption.DrawInRect(g, text, QRectF(0, 1, 140, 16));
        }
        return InkIn(row, 0, 140);
    };
    const int plain = inkOf("Ubertragung:");
    EXPECT_GT(plain, 0);
    EXPECT_GE(inkOf("\xdc"
                    "bertragung:"),
              plain + 2)
        << "the dots of the capital are cut off";
}

TEST(TextStyleTest, MeasuringCountsTrailingBlanksAndLines)
{
    TextStyle style;
    style.SetFont(kUiFontFamily, 8, 0);
    CPrintSize bare = style.Measure("Ab");
    CPrintSize blanks = style.Measure("Ab  ");
    CPrintSize twoLines = style.Measure("Ab\nAb");
    EXPECT_GT(bare.m_cx, 0);
    EXPECT_GT(blanks.m_cx, bare.m_cx);
    EXPECT_DOUBLE_EQ(twoLines.m_cx, bare.m_cx);
    EXPECT_GT(twoLines.m_cy, bare.m_cy * 1.5);
}

TEST(TextStyleTest, ColourIsTheBrushOfTheText)
{
    TextStyle style;
    style.SetFont(kUiFontFamily, 12, TextStyle::StyleBold);
    style.SetColour(0xFFFF0000u);
    QImage image = White(40, 24);
    {
        QPainter g(&image);
        style.DrawAt(g, "H", QPointF(2, 2));
    }
    bool red = false;
    for (int y = 0; y < 24 && !red; ++y)
        for (int x = 0; x < 40 && !red; ++x)
            red = image.pixel(x, y) == 0xFFFF0000u;
    EXPECT_TRUE(red);
}

}  // namespace
