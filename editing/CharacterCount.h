#pragma once

#include <QObject>
#include <QStringView>

#include <vector>

class QTextDocument;

// Characters as a reader counts them (文字数): one for each grapheme cluster,
// so that a surrogate pair, a base with its combining marks or a flag made of
// two regional indicators is one character. Line breaks are not counted.
qsizetype CountCharacters(QStringView text);

// The caret's column in a line, counted the same way: 1 before the first
// character. position is in UTF-16 units from the start of the line.
qsizetype ColumnAt(QStringView line, qsizetype position);

// The character count of a document, kept up to date as it changes: each
// change recounts only the lines it touched, never the whole text, so a key
// press in a long document costs no more than in a short one.
class CharacterCount : public QObject
{
    Q_OBJECT

public:
    explicit CharacterCount(QTextDocument *document, QObject *parent = nullptr);

    qsizetype total() const { return m_total; }
    // Each line's count, in order: what the manuscript-page count is made from.
    const std::vector<qsizetype> &lineCounts() const { return m_lineCounts; }

signals:
    void changed(qsizetype total);

private:
    void recountAll();
    void contentsChange(int position, int charsRemoved, int charsAdded);

    QTextDocument *m_document;
    std::vector<qsizetype> m_lineCounts;
    qsizetype m_total = 0;
};
