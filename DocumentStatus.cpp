/*
 * Turns the text area's state into labels on the status bar. Caret and selection signals, and the
 * character counter's changed signal, rewrite the position and count labels; zoom and encoding
 * change only when setZoom or setFormat is called. The manuscript conversion has no label: it is
 * computed when a tooltip event reaches the filter on the count label.
 */
#include "DocumentStatus.h"

#include "editing/ManuscriptPages.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolTip>

namespace {

QLabel *addField(QStatusBar *bar)
{
    auto *label = new QLabel(bar);
    label->setContentsMargins(6, 0, 6, 0);
    bar->addPermanentWidget(label);
    return label;
}

QString encodingName(const TextFormat &format)
{
    switch (format.encoding) {
    case TextEncoding::Cp932:
        return QStringLiteral("Shift_JIS");
    case TextEncoding::Latin1:
        return QStringLiteral("Latin-1");
    case TextEncoding::Utf8:
        break;
    }
    return format.byteOrderMark ? QStringLiteral("UTF-8 (BOM 付き)") : QStringLiteral("UTF-8");
}

} // namespace

// Members initialise in the order the class declares them, so the addField calls also set the
// fields' left-to-right order on the bar. The bar owns this object and its labels.
DocumentStatus::DocumentStatus(QStatusBar *bar, QPlainTextEdit *text)
    : QObject(bar)
    , m_text(text)
    , m_characters(text->document(), this)
    , m_position(addField(bar))
    , m_count(addField(bar))
    , m_zoom(addField(bar))
    , m_encoding(addField(bar))
    , m_lineBreaks(addField(bar))
{
    m_count->installEventFilter(this);
    m_zoom->hide();
    // Saving always writes CR LF.
    m_lineBreaks->setText(QStringLiteral("CRLF"));
    setFormat({});
    connect(text, &QPlainTextEdit::cursorPositionChanged, this, &DocumentStatus::showPosition);
    connect(text, &QPlainTextEdit::selectionChanged, this, &DocumentStatus::showCount);
    connect(&m_characters, &CharacterCount::changed, this, &DocumentStatus::showCount);
    // The signals report only later changes, so the first texts are written here.
    showPosition();
    showCount();
}

QString DocumentStatus::positionText() const
{
    const QTextCursor cursor = m_text->textCursor();
    const QTextBlock block = cursor.block();
    return QStringLiteral("行 %1, 列 %2").arg(block.blockNumber() + 1).arg(ColumnAt(block.text(), cursor.positionInBlock()));
}

QString DocumentStatus::countText() const
{
    const QTextCursor cursor = m_text->textCursor();
    if (!cursor.hasSelection())
        return QStringLiteral("文字数 %1").arg(m_characters.total());
    // characterCount includes the separator that ends the last block: "abc" gives 4, so a
    // selection from 0 to 3 is the whole text. The running total then serves, and selectedText
    // need not copy a large document.
    const qsizetype selected = cursor.selectionStart() == 0 && cursor.selectionEnd() == m_text->document()->characterCount() - 1
                                   ? m_characters.total()
                                   : CountCharacters(cursor.selectedText());
    return QStringLiteral("選択 %1 / 全 %2 文字").arg(selected).arg(m_characters.total());
}

QString DocumentStatus::zoomText() const
{
    // isHidden, unlike isVisible, does not depend on whether the window is on screen, so the
    // answer is right before the first show too.
    return m_zoom->isHidden() ? QString() : m_zoom->text();
}

QString DocumentStatus::formatText() const
{
    return m_encoding->text() + u' ' + m_lineBreaks->text();
}

QString DocumentStatus::manuscriptText() const
{
    const ManuscriptPages paper = ManuscriptPages::of(m_characters.lineCounts());
    QString amount = QStringLiteral("%1 枚").arg(paper.pages);
    // 2 pages and 5 rows give "2 枚と 5 行", 0 and 5 give "5 行"; with no rows over, the page count
    // stands alone, even at 0.
    if (paper.rows > 0)
        amount = paper.pages > 0 ? QStringLiteral("%1 枚と %2 行").arg(paper.pages).arg(paper.rows)
                                 : QStringLiteral("%1 行").arg(paper.rows);
    return QStringLiteral("400 字詰め原稿用紙の換算: %1").arg(amount);
}

void DocumentStatus::setZoom(int percent)
{
    m_zoom->setText(QStringLiteral("%1%").arg(percent));
    m_zoom->setVisible(percent != 100);
}

void DocumentStatus::setFormat(const TextFormat &format)
{
    m_encoding->setText(encodingName(format));
}

void DocumentStatus::showPosition()
{
    m_position->setText(positionText());
}

void DocumentStatus::showCount()
{
    m_count->setText(countText());
}

// Worked out when asked for: no key press pays for it.
bool DocumentStatus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_count && event->type() == QEvent::ToolTip) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), manuscriptText(), m_count);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
