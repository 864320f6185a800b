#pragma once

#include <QString>
#include <QTextCursor>
#include <optional>

class QTextDocument;

// The line number typed for Go to: digits (full-width ones too, as an input
// method gives them) with spaces around them; nothing for anything else.
std::optional<int> ParseLineNumber(const QString &typed);

// The caret at the start of line (counted from 1) of document: lines as the
// line breaks separate them, not the rows that wrapping makes. A null cursor
// for a line the document does not have.
QTextCursor LineStart(QTextDocument *document, int line);
