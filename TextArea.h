#pragma once

#include <QPlainTextEdit>

// The main window's text area. Qt 6.4's text control dereferences the clipboard's
// data when pasting even when the clipboard or the X selection has no owner and
// there is none, ending the program; every paste and drop comes through here.
class TextArea : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
