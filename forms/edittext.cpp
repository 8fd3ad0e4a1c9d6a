/*
 * Checks and converts the text of edit fields without touching a widget: values use "\r\n" and
 * Latin-1 bytes, widget texts "\n". Typed, pasted and inserted text is held to one length limit,
 * counted in the widget's characters, where a line end is one.
 */
#include "forms/edittext.h"

#include <algorithm>

bool AcceptsEditText(int oldLength, const QString& newText, int maxLength)
{
    for (QChar c : newText) {
        if (c.unicode() > 0xFF)
            return false;
    }
    // With maxLength 10 and an old text of 15, a new text of 14 or 15 passes and one of 16 does
    // not.
    return newText.size() <= maxLength || newText.size() <= oldLength;
}

QString ValueToWidgetText(const std::string& value)
{
    std::string text;
    text.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // Both "a\r\nb" and "a\rb" become "a\nb", so a lone "\r" comes back from WidgetTextToValue
        // as "\r\n".
        if (value[i] == '\r') {
            text += '\n';
            if (i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
        } else {
            text += value[i];
        }
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string WidgetTextToValue(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    std::string value;
    value.reserve(static_cast<size_t>(bytes.size()));
    for (char c : bytes) {
        if (c == '\n')
            value += "\r\n";
        else
            value += c;
    }
    return value;
}

QString FitPastedText(int textLength, int selectionLength, const QString& clip, int maxLength)
{
    // The selection's characters go, so they count as room: 8 characters with 3 selected and
    // maxLength 10 leave 10 - (8 - 3) = 5.
    const qsizetype room = static_cast<qsizetype>(maxLength) - (textLength - selectionLength);
    return room > 0 ? clip.left(room) : QString();
}

bool InsertMacroText(const QString& text, int selStart, int selEnd, const QString& macro, int maxLength,
                     QString& result, int& caret)
{
    const int size = static_cast<int>(text.size());
    // The selection may run backwards or past the text's ends; ordered and clamped, it always
    // marks a valid stretch.
    const int from = std::clamp(std::min(selStart, selEnd), 0, size);
    const int to = std::clamp(std::max(selStart, selEnd), 0, size);
    QString joined = text.left(from) + macro + text.mid(to);
    if (!AcceptsEditText(size, joined, maxLength))
        return false;
    result = joined;
    caret = from + static_cast<int>(macro.size());
    return true;
}
