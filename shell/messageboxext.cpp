/*
 * Shows a modal message box whose texts are looked up by message id, and remembers under that id
 * whether the user wants it no more. Construction builds the controls and reads the stored answer;
 * Run then either returns the default result at once or fills in texts, icon and buttons, fits the
 * size and executes the dialog. An insert has to be set between these two steps, because the
 * filling happens only once. Buttons and Escape both end in done, which stores the answer before
 * the dialog closes.
 */
#include "shell/messageboxext.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "core/mlstring.h"
#include "platform/settingsstore.h"
#include "shell/fonts.h"
#include "shell/sharppicture.h"

namespace {

// The box's layout in dialog units of its font (8 point at 96 DPI: 6 by 13
// base units), turned into pixels as the platform does.
constexpr int kBaseX = 6;
constexpr int kBaseY = 13;
// Adding half the divisor rounds to the nearest pixel: a height of 14 units is 22.75 pixels and
// becomes 23.
int DluX(int x) { return (x * kBaseX + 2) / 4; }
int DluY(int y) { return (y * kBaseY + 4) / 8; }
// Position and size are rounded apart, so an edge can lie a pixel off the one converted in a
// single step. The Cancel button's top 57 gives 93 and its height 14 gives 23, ending at 116,
// while 71 units alone give 115.
QRect DluRect(int x, int y, int w, int h) { return QRect(DluX(x), DluY(y), DluX(w), DluY(h)); }

// The buttons from the top: their result and their place's top (dialog
// units). They keep their places when others are hidden.
struct ButtonPlace {
    unsigned id;
    int top;
    const char* textKey;
};
// The order is also that of m_buttons. OK has to stay first, since a box with its own button text
// uses entry 0.
constexpr ButtonPlace kButtonPlaces[4] = {
    {MsgBoxOkResult, 6, "MsgBox.Ok.Button"},
    {MsgBoxYesResult, 23, "MsgBox.Yes.Button"},
    {MsgBoxNoResult, 40, "MsgBox.No.Button"},
    {MsgBoxCancelResult, 57, "MsgBox.Cancel.Button"},
};

constexpr int kIconSize = 32;
// The narrowest a box's text is laid out, so that a short text still
// leaves the title room.
constexpr int kMinTextWidth = 200;

// One byte becomes one character, which lets BrokenToFit cut the text at any byte and still
// measure whole characters.
QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

std::string Lower(std::string s)
{
    // The parameter is unsigned because tolower is undefined for negative values, which a plain
    // char above 127 can have.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A round badge with a white sign: the error, question and information
// icons.
QPixmap Badge(qreal ratio, QColor top, QColor bottom, const std::function<void(QPainter&)>& sign)
{
    Picture icon = PaintCanvas(QSize(kIconSize, kIconSize), ratio);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 1, 0, 31);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(QPen(bottom.darker(130), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 29, 29));
    // Drawn after the disc so that it lies on top. The sign sets its own pen, as the disc's is
    // still active.
    sign(p);
    p.end();
    return QPixmap::fromImage(icon);
}

QPixmap ErrorIcon(qreal ratio)
{
    return Badge(ratio, QColor(240, 90, 80), QColor(190, 25, 20), [](QPainter& p) {
        p.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
        p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
    });
}

QPixmap LetterIcon(qreal ratio, QChar letter)
{
    return Badge(ratio, QColor(95, 150, 225), QColor(25, 80, 175), [letter](QPainter& p) {
        QFont font = UiFont(22, true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, kIconSize, kIconSize), Qt::AlignCenter, QString(letter));
    });
}

QPixmap WarningIcon(qreal ratio)
{
    Picture icon = PaintCanvas(QSize(kIconSize, kIconSize), ratio);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(16, 2);
    triangle.lineTo(30.5, 29);
    triangle.lineTo(1.5, 29);
    triangle.closeSubpath();
    QLinearGradient fill(0, 2, 0, 29);
    fill.setColorAt(0, QColor(255, 225, 90));
    fill.setColorAt(1, QColor(240, 180, 0));
    p.setPen(QPen(QColor(160, 115, 0), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(triangle);
    p.setPen(QPen(Qt::black, 3.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 11), QPointF(16, 20));
    p.drawPoint(QPointF(16, 25));
    p.end();
    return QPixmap::fromImage(icon);
}

// A plug pulled out of its socket.
QPixmap DisconnectIcon(qreal ratio)
{
    Picture icon = PaintCanvas(QSize(kIconSize, kIconSize), ratio);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    QPen cable(QColor(70, 70, 70), 2.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(cable);
    p.drawLine(QPointF(1.5, 22), QPointF(7, 22));
    p.drawLine(QPointF(25, 10), QPointF(30.5, 10));
    p.setPen(QPen(QColor(50, 50, 50), 1));
    p.setBrush(QColor(120, 120, 125));
    p.drawRoundedRect(QRectF(7, 16.5, 7, 11), 1.5, 1.5);  // plug body
    p.drawRoundedRect(QRectF(18, 4.5, 7, 11), 1.5, 1.5);  // socket body
    p.setPen(QPen(QColor(200, 160, 40), 1.8, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(14, 19), QPointF(17, 19));  // pins
    p.drawLine(QPointF(14, 25), QPointF(17, 25));
    p.setPen(QPen(QColor(205, 30, 25), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 3), QPointF(21, 29));  // the break
    p.end();
    return QPixmap::fromImage(icon);
}

// The program's own icons of message ids, by resource name (no case).
QPixmap ProgramIcon(const std::string& messageId, qreal ratio)
{
    // The keys must be lower case, since the name looked up has passed through Lower. The id
    // "Disconnect" becomes "msgbox.disconnect.ico".
    static const std::map<std::string, QPixmap (*)(qreal)> icons = {
        {"msgbox.disconnect.ico", &DisconnectIcon},
    };
    auto it = icons.find(Lower("MsgBox." + messageId + ".ico"));
    return it == icons.end() ? QPixmap() : it->second(ratio);
}

QPixmap SystemIcon(unsigned flags, qreal ratio)
{
    // The icon is one value within the masked bits and is compared as a whole. Anything else gives
    // a null pixmap, and the box then has no icon.
    switch (flags & MsgBoxIconMask) {
    case MsgBoxIconError:
        return ErrorIcon(ratio);
    case MsgBoxIconQuestion:
        return LetterIcon(ratio, QLatin1Char('?'));
    case MsgBoxIconWarning:
        return WarningIcon(ratio);
    case MsgBoxIconInformation:
        return LetterIcon(ratio, QLatin1Char('i'));
    default:
        return QPixmap();
    }
}

// The shown buttons of the low four bits, as results.
std::vector<unsigned> ButtonsOf(unsigned flags)
{
    // An unlisted value falls back to OK alone, so the box is never without a button; its title
    // bar offers no close button.
    switch (flags & MsgBoxButtonMask) {
    case MsgBoxOkCancel:
        return {MsgBoxOkResult, MsgBoxCancelResult};
    case MsgBoxYesNoCancel:
        return {MsgBoxYesResult, MsgBoxNoResult, MsgBoxCancelResult};
    case MsgBoxYesNo:
        return {MsgBoxYesResult, MsgBoxNoResult};
    default:
        return {MsgBoxOkResult};
    }
}

// The text with a line break after the last separator ("/" or "\\") that
// keeps each line within width, or inside a piece that has none.
std::string BrokenToFit(const std::string& text, const QFontMetrics& metrics, int width)
{
    // Example with room for six equally wide characters and the text "ab/cdefgh": the "f" makes
    // the line too long, the cut falls after the "/" and "cdef" goes on as the next line. The
    // result is "ab/", a line break, "cdefgh".
    std::string out;
    std::string line;
    size_t lastBreak = std::string::npos;  // the line's length after its last separator
    // Broken after a separator or a blank (a detail in words), else where
    // the line is full.
    for (char c : text) {
        line += c;
        // A single character stays on its line even when it is wider than the width; cutting
        // before it would only produce an empty line.
        if (line.size() > 1 && metrics.horizontalAdvance(Latin1(line)) > width) {
            // Without a separator all but the character just added is cut off, and that character
            // starts the next line.
            const size_t cut = lastBreak != std::string::npos && lastBreak < line.size() ? lastBreak : line.size() - 1;
            out += line.substr(0, cut) + "\n";
            line.erase(0, cut);
            // The old position counted from the start of the line before the cut, so it is found
            // anew in what remains.
            const size_t separator = line.find_last_of("/\\ ");
            lastBreak = separator == std::string::npos ? std::string::npos : separator + 1;
        }
        if (c == '/' || c == '\\' || c == ' ')
            lastBreak = line.size();
    }
    return out + line;
}

// The letter a caption marks with "&" ("&&" is an ampersand), lower case;
// null for none.
QChar MarkedLetter(const QString& caption)
{
    // In "R&&D &No" the pair is skipped as a whole and the result is "n". A lone "&" at the very
    // end marks nothing.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) != QLatin1Char('&'))
            return caption.at(i + 1).toLower();
        ++i;
    }
    return QChar();
}

}  // namespace

// An icon made for the message id wins over the one the flags ask for.
QPixmap CMessageBoxExt::Icon(const std::string& messageId, unsigned flags, qreal ratio)
{
    QPixmap icon = ProgramIcon(messageId, ratio);
    return icon.isNull() ? SystemIcon(flags, ratio) : icon;
}

// Without a store the user's settings store is used. A given store is held as a plain pointer and
// written to on closing, so it must outlive the box.
CMessageBoxExt::CMessageBoxExt(const std::string& messageId, unsigned flags, unsigned defaultResult, QWidget* owner,
                               platform::SettingsStoreIf* store)
    : QDialog(owner),
      m_messageId(messageId),
      m_text(MLString("MsgBox." + messageId + ".Text").Text("\r\n")),
      m_title(MLString("MsgBox." + messageId + ".Title").Text("\n")),
      m_flags(flags),
      m_defaultResult(defaultResult),
      m_owner(owner),
      m_store(store ? store : &platform::UserSettingsStore())
{
    Build();
    LoadAnswer();
}

// Delegates with OK as the default result. The button text may be set afterwards because neither
// Build nor LoadAnswer reads it; if it turns out empty, OnInitDialog shows the buttons of the
// flags instead.
CMessageBoxExt::CMessageBoxExt(const std::string& messageId, const std::string& buttonKey, unsigned flags,
                               QWidget* owner, platform::SettingsStoreIf* store)
    : CMessageBoxExt(messageId, flags, MsgBoxOkResult, owner, store)
{
    m_buttonText = MLString("MsgBox." + buttonKey + ".Button").ToString();
}

CMessageBoxExt::~CMessageBoxExt() = default;

void CMessageBoxExt::Build()
{
    // The customize hint drops the default title bar buttons, which leaves the box's own buttons
    // and the keyboard for closing it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    setFont(UiFont(11));
    // Only a starting size; FitToContents replaces it once the texts are known.
    setFixedSize(DluX(316), DluY(110));
    setWindowTitle(QStringLiteral("Title"));

    for (int i = 0; i < 4; ++i) {
        const ButtonPlace& place = kButtonPlaces[i];
        auto* button = new QPushButton(this);
        button->setGeometry(DluRect(258, place.top, 50, 14));
        // Ties the control to its result, by which Button and Control find it.
        button->setProperty("controlId", static_cast<int>(place.id));
        button->hide();
        unsigned id = place.id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(static_cast<int>(id)); });
        m_buttons[i] = button;
    }
    m_icon = new QLabel(this);
    m_icon->setGeometry(QRect(DluX(6), DluY(6), kIconSize, kIconSize));
    m_icon->setProperty("controlId", IdIcon);
    m_textLabel = new QLabel(this);
    m_textLabel->setGeometry(DluRect(36, 10, 214, 77));
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_textLabel->setWordWrap(true);
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setProperty("controlId", IdText);
    m_check = new QCheckBox(this);
    m_check->setGeometry(DluRect(35, 89, 138, 11));
    m_check->setProperty("controlId", IdCheck);
}

// Puts the insert in place of the first "%s" and notes where it lies, so that OnInitDialog can
// break just this part. It must run before the box is initialised.
void CMessageBoxExt::SetInsert(const std::string& insert)
{
    // Only the first insert counts. A second call could otherwise replace a "%s" that came in with
    // the first one.
    if (m_insertAt != std::string::npos)
        return;
    size_t at = m_text.find("%s");
    if (at == std::string::npos) {
        // A text without a place for it: the insert follows after a blank
        // line (an error box's detail).
        m_text += "\r\n\r\n";
        at = m_text.size();
        m_text += "%s";
    }
    // "Cannot open %s." with "a.txt" gives "Cannot open a.txt."; the noted position is 12, and the
    // five characters from there are the insert.
    m_text.replace(at, 2, insert);
    m_insert = insert;
    m_insertAt = at;
}

void CMessageBoxExt::LoadAnswer()
{
    // A box that offers no choice neither reads the store here nor writes it in OnDestroy.
    m_noChoice = (m_flags & MsgBoxNoChoiceMask) == MsgBoxNoChoice;
    if (m_noChoice)
        return;
    // Starts from the present value, and only a successful read changes m_suppressed.
    int stored = m_suppressed;
    if (m_store->ReadInt(AnswerSection, m_messageId, stored))
        m_suppressed = stored;
}

// Reached from Run and again from showEvent, so the guard lets only the first call work.
void CMessageBoxExt::OnInitDialog()
{
    if (m_initialised)
        return;
    m_initialised = true;

    std::string shown = m_text;
    // This must come before the carriage returns are removed: m_insertAt counts them, and the
    // position would be wrong in the shortened text.
    if (m_insertAt != std::string::npos)
        shown.replace(m_insertAt, m_insert.size(),
                      BrokenToFit(m_insert, m_textLabel->fontMetrics(), m_textLabel->width() - 4));
    shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
    m_textLabel->setText(Latin1(shown));
    setWindowTitle(Latin1(m_title));

    // Run gets here before the box is on screen, which matters because Qt hides a visible window
    // when its flags change.
    if (m_flags & MsgBoxTopmost)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);

    // A box with its own text shows only the first button, which still reports OK. The other three
    // stay hidden from Build, and the button bits of the flags are not consulted.
    if (!m_buttonText.empty()) {
        m_buttons[0]->setText(Latin1(m_buttonText));
        m_buttons[0]->show();
    } else {
        std::vector<unsigned> shownIds = ButtonsOf(m_flags);
        for (int i = 0; i < 4; ++i) {
            m_buttons[i]->setText(Latin1(MLString(kButtonPlaces[i].textKey).ToString()));
            bool visible = std::find(shownIds.begin(), shownIds.end(), kButtonPlaces[i].id) != shownIds.end();
            m_buttons[i]->setVisible(visible);
        }
    }

    const QPixmap icon = Icon(m_messageId, m_flags, m_icon->devicePixelRatioF());

    // A default result whose button is not shown gets neither the default mark nor the focus. The
    // test is isHidden because isVisible is false for every child until the box itself is on
    // screen.
    if (QPushButton* button = Button(static_cast<int>(m_defaultResult)); button && !button->isHidden()) {
        button->setDefault(true);
        button->setFocus();
    }

    if (m_noChoice) {
        // This tick decides nothing, as OnDestroy returns for such a box before looking at it.
        m_check->setChecked(true);
        m_check->hide();
    } else {
        m_check->setChecked(false);
        m_check->show();
        m_check->setText(Latin1(MLString("MsgBox.CheckNoMore.Button").ToString()));
    }

    if (!icon.isNull())
        m_icon->setPixmap(icon);
    // Comes last, since the size depends on the text and on which controls are hidden by now.
    FitToContents();
}

void CMessageBoxExt::FitToContents()
{
    // The text keeps its place right of the icon and wraps at the widest
    // the template gives it; the box is as wide as the text's longest line
    // and as high as the text, the icon and the lowest shown button need.
    // The buttons keep their places in their column beside the text.
    const QRect place = DluRect(36, 10, 214, 77);
    const QFontMetrics metrics(m_textLabel->font());
    // The height of 1 << 20 stands for no limit, so only the width makes the text wrap.
    const QRect needed = metrics.boundingRect(QRect(0, 0, place.width(), 1 << 20), Qt::TextWordWrap | Qt::AlignLeft,
                                              m_textLabel->text());
    // The limits are 200 and 321 pixels: a text needing 120 is laid out at 200, and a word too
    // long to wrap is held at 321.
    const int textWidth = std::clamp(needed.width() + 2, kMinTextWidth, place.width());
    // At least one line high, also for an empty text.
    const int textHeight = std::max(m_textLabel->heightForWidth(textWidth), metrics.height());
    m_textLabel->setGeometry(place.left(), place.top(), textWidth, textHeight);

    // The bracket is the template's gap between text and buttons, 387 - 54 - 321 = 12. A text 200
    // wide puts the buttons at 54 + 200 + 12 = 266, and the full 321 puts them at the template's
    // 387.
    const int buttonLeft = place.left() + textWidth + (DluX(258) - DluX(36) - DluX(214));
    int bottom = std::max(m_textLabel->geometry().bottom(), m_icon->geometry().bottom());
    int right = 0;
    for (QPushButton* button : m_buttons) {
        // Hidden buttons are moved too, so they share the column and do not change the right edge;
        // only the shown ones count for the height.
        button->move(buttonLeft, button->y());
        right = std::max(right, button->geometry().right());
        if (!button->isHidden())
            bottom = std::max(bottom, button->geometry().bottom());
    }
    if (!m_check->isHidden()) {
        const QRect checkPlace = DluRect(35, 89, 138, 11);
        // QRect's bottom is the last pixel inside, hence the + 1 here and below. The template's
        // gap is 145 - 141 = 4 pixels, kept below whatever reaches lowest.
        const int gap = checkPlace.top() - (place.bottom() + 1);
        m_check->setGeometry(checkPlace.left(), bottom + 1 + gap,
                             std::max(checkPlace.width(), m_check->sizeHint().width()), checkPlace.height());
        bottom = m_check->geometry().bottom();
        right = std::max(right, m_check->geometry().right());
    }
    // The template's space right of the buttons, 474 - 462 = 12 pixels, is used at the bottom as
    // well. With buttons at 266 and 75 wide the box becomes 341 + 12 = 353 wide, unless the check
    // box reaches further.
    const int margin = DluX(316) - (DluX(258) + DluX(50));
    setFixedSize(right + 1 + margin, bottom + 1 + margin);
}

void CMessageBoxExt::OnCommand(int id) { done(id); }

// Stores the answer once, however often the box is closed. It relies on m_pressed, so done has to
// set that first.
void CMessageBoxExt::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    if (m_noChoice)
        return;
    // Only the default result is answered for a silenced box: ticking the
    // check box and pressing another button must not make the box answer
    // what the user did not choose.
    if (m_check->isChecked() && m_pressed == static_cast<int>(m_defaultResult))
        m_suppressed = 1;
    // Written without a tick too, so a box that was closed leaves an entry under its id;
    // m_suppressed then keeps the value it had.
    m_store->WriteInt(AnswerSection, m_messageId, m_suppressed);
    m_store->Flush();
}

unsigned CMessageBoxExt::Run()
{
    // A silenced box is never shown and writes nothing; the caller cannot tell its answer from a
    // pressed default button.
    if (m_suppressed)
        return m_defaultResult;
    OnInitDialog();
    return static_cast<unsigned>(exec());
}

QWidget* CMessageBoxExt::Control(int id) const
{
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QVariant v = child->property("controlId");
        // A child without the property gives an invalid value that converts to 0, so without the
        // first test it would match an id of 0.
        if (v.isValid() && v.toInt() == id)
            return child;
    }
    return nullptr;
}

// Finds hidden buttons as well; whoever needs a usable one must check that it is shown.
QPushButton* CMessageBoxExt::Button(int id) const
{
    for (QPushButton* button : m_buttons)
        if (button->property("controlId").toInt() == id)
            return button;
    return nullptr;
}

// The order matters: OnDestroy compares m_pressed with the default result, and the answer is
// stored before QDialog::done ends the dialog.
void CMessageBoxExt::done(int result)
{
    m_pressed = result;
    OnDestroy();
    QDialog::done(result);
}

// Escape gives the Cancel result even when the box shows no Cancel button, so callers of an OK box
// can receive it too.
void CMessageBoxExt::reject() { done(MsgBoxCancelResult); }

// Lets the marked letter press its button without Alt: "y" presses a button captioned "&Yes". Keys
// that type no letter or digit, such as Enter and Escape, go on to QDialog.
void CMessageBoxExt::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text().toLower();
    if (!(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) && typed.size() == 1
        && typed.at(0).isLetterOrNumber()) {
        for (QPushButton* button : m_buttons) {
            // Hidden buttons have captions too, as OnInitDialog sets all four, so their letters
            // must be passed over.
            if (button->isHidden() || !button->isEnabled())
                continue;
            if (MarkedLetter(button->text()) == typed.at(0)) {
                // The click follows after a short animation; it is the button's clicked signal
                // that closes the box, not this handler.
                button->animateClick();
                event->accept();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

void CMessageBoxExt::showEvent(QShowEvent* event)
{
    // For a box shown without Run; after Run the guard makes this call do nothing.
    OnInitDialog();
    QDialog::showEvent(event);
}

unsigned RunMessageBoxExt(QWidget* owner, const std::string& messageId, unsigned flags, unsigned defaultResult,
                          platform::SettingsStoreIf* store)
{
    CMessageBoxExt box(messageId, flags, defaultResult, owner, store);
    return box.Run();
}

// The result is OK from the button or from a stored answer, and Cancel after Escape.
unsigned RunMessageBoxExtWithButton(QWidget* owner, const std::string& messageId, const std::string& buttonKey,
                                    unsigned flags, platform::SettingsStoreIf* store)
{
    CMessageBoxExt box(messageId, buttonKey, flags, owner, store);
    return box.Run();
}

std::vector<StoredAnswer> ListStoredAnswers(platform::SettingsStoreIf& store)
{
    const std::vector<std::string> names = store.ValueNames(CMessageBoxExt::AnswerSection);
    std::vector<StoredAnswer> answers;
    for (const std::string& name : names) {
        int value = 0;
        // Entries without a name or not readable as a number are left out. A value of 0 is listed
        // as well, so an entry alone does not mean that its box is silenced.
        if (!name.empty() && store.ReadInt(CMessageBoxExt::AnswerSection, name, value))
            answers.push_back({name, value});
    }
    return answers;
}
