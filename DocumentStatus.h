#pragma once

#include "documents/TextFile.h"
#include "editing/CharacterCount.h"

#include <QObject>

class QLabel;
class QPlainTextEdit;
class QStatusBar;

// The status bar's fields for the text area: the caret's line and column, the
// character count (or the selection's against the whole), the zoom when it is
// not 100 %, and the encoding and line breaks the text will be saved with.
// The count's tooltip gives the text on 400-字 manuscript paper.
class DocumentStatus : public QObject
{
    Q_OBJECT

public:
    DocumentStatus(QStatusBar *bar, QPlainTextEdit *text);

    void setZoom(int percent);
    void setFormat(const TextFormat &format);

    const CharacterCount &count() const { return m_characters; }
    QString positionText() const;
    QString countText() const;
    QString zoomText() const;
    QString formatText() const;
    QString manuscriptText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPosition();
    void showCount();

    QPlainTextEdit *m_text;
    CharacterCount m_characters;
    QLabel *m_position;
    QLabel *m_count;
    QLabel *m_zoom;
    QLabel *m_encoding;
    QLabel *m_lineBreaks;
};
