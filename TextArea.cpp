/*
 * Lets a paste or drop through to QPlainTextEdit only when its data names at least one format. The
 * mime-data overrides check what the base class hands them; the command, key and middle-button
 * paths check the clipboard beforehand, so that no paste starts at all.
 */
#include "TextArea.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>

namespace {

bool holdsData(const QMimeData *source)
{
    return source && !source->formats().isEmpty();
}

bool clipboardHoldsData(QClipboard::Mode mode)
{
    return holdsData(QGuiApplication::clipboard()->mimeData(mode));
}

} // namespace

void TextArea::pasteClipboard()
{
    if (clipboardHoldsData(QClipboard::Clipboard))
        paste();
}

bool TextArea::canInsertFromMimeData(const QMimeData *source) const
{
    return holdsData(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void TextArea::insertFromMimeData(const QMimeData *source)
{
    if (holdsData(source))
        QPlainTextEdit::insertFromMimeData(source);
}

void TextArea::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste) && !clipboardHoldsData(QClipboard::Clipboard)) {
        // Accepted, so that the unused key does not travel on to the parent widget.
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextArea::mouseReleaseEvent(QMouseEvent *event)
{
    // A middle click pastes the selection, not the clipboard, so that mode is checked, and only
    // where the platform has one.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()
        && !clipboardHoldsData(QClipboard::Selection)) {
        event->accept();
        return;
    }
    QPlainTextEdit::mouseReleaseEvent(event);
}
