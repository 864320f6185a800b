/*
 * Reads a typed line number and finds that line's start, answering with nothing or a null cursor
 * when either fails.
 */
#include "editing/LineNumbers.h"

#include <QTextBlock>
#include <QTextDocument>

std::optional<int> ParseLineNumber(const QString &typed)
{
    // Compatibility decomposition turns full-width digits and spaces into ASCII ones.
    const QString plain = typed.normalized(QString::NormalizationForm_KC).trimmed();
    if (plain.isEmpty())
        return std::nullopt;
    // toInt alone would also take a sign, as in "+3".
    for (QChar c : plain)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    // Stays false for digits too large for an int.
    bool ok = false;
    const int number = plain.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

QTextCursor LineStart(QTextDocument *document, int line)
{
    const QTextBlock block = document->findBlockByNumber(line - 1);
    if (line < 1 || !block.isValid())
        return {};
    return QTextCursor(block);
}
