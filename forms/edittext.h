// Rules of the edit items that need no window: what an edit accepts, how
// values and widget texts convert, and where a macro text goes.
#pragma once

#include <QString>

#include <string>

// Whether an edit may change from a text of oldLength characters to
// newText: every character must be ISO-8859-1, and the text may not grow
// beyond maxLength (a text set longer by the program may still shrink).
bool AcceptsEditText(int oldLength, const QString& newText, int maxLength);

// A value ("\r\n" line ends) as a widget shows it ("\n"), and back.  A lone
// "\r" counts as a line end too.
QString ValueToWidgetText(const std::string& value);
std::string WidgetTextToValue(const QString& text);

// The part of a pasted text that fits into an edit of textLength characters
// whose selection of selectionLength characters it replaces: the front of
// clip, as long as maxLength leaves room for (nothing when there is none).
QString FitPastedText(int textLength, int selectionLength, const QString& clip, int maxLength);

// A macro inserted over the selection [selStart, selEnd) of text: the new
// text and the caret after the insertion.  false, nothing changed, when the
// result would grow beyond maxLength or hold characters outside ISO-8859-1.
bool InsertMacroText(const QString& text, int selStart, int selEnd, const QString& macro, int maxLength,
                     QString& result, int& caret);
