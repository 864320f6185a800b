#pragma once

#include <QPlainTextEdit>

// The main window's text area. Qt 6.4's text control ends the program when it
// pastes while the clipboard or the X selection has no owner (the data it gets
// then holds no format at all), so every paste comes through here and pastes
// nothing in that case: the Paste command, the text area's own paste keys, the
// middle button and drops.
class TextArea : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

    void pasteClipboard();

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
