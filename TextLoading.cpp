#include "TextLoading.h"

#include "Application.h"
#include "DocumentStatus.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextDocument>

TextLoading::TextLoading(QPlainTextEdit *memo, QStatusBar *statusBar, QObject *parent)
    : QObject(parent)
    , m_memo(memo)
    , m_statusBar(statusBar)
{
    connect(&m_reader, &TextFileLoader::finished, this, &TextLoading::fileRead);
}

TextLoading::~TextLoading() = default;

QString TextLoading::TextOf(const QPlainTextEdit *memo)
{
    // toPlainText() would turn no-break spaces into spaces; the raw text keeps them.
    QString text = memo->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

void TextLoading::load(const QString &path, Loaded loaded)
{
    cancel();
    if (QFileInfo(path).size() < m_threshold) {
        DecodedText decoded = LoadTextFile(path);
        if (decoded.text != TextOf(m_memo))
            m_memo->setPlainText(decoded.text);
        loaded(decoded.format);
        return;
    }
    m_loaded = std::move(loaded);
    begin();
    m_reader.load(path);
}

void TextLoading::begin()
{
    m_busy = true;
    // Reading has no measure of its own: a busy bar until the text shows.
    progressBar()->setRange(0, 0);
    m_progressBar->show();
    m_statusBar->showMessage(QStringLiteral("ファイルを読み込んでいます… Esc キーで中止します。"));
    qApp->installEventFilter(this);
    emit busyChanged(true);
}

void TextLoading::fileRead(const TextFileLoader::Result &result)
{
    if (!result.failure.isEmpty()) {
        end(QString());
        ShowErrorBox(result.failure);
        return;
    }
    m_format = result.decoded.format;
    m_before = {TextOf(m_memo), m_memo->document()->isModified(), m_memo->textCursor().position(),
                m_memo->verticalScrollBar()->value()};
    if (result.decoded.text == m_before.text) {
        filled();
        return;
    }
    m_fill = std::make_unique<DocumentFill>(m_memo->document(), result.decoded.text);
    m_fill->setSlice(m_slice);
    connect(m_fill.get(), &DocumentFill::progressed, this, &TextLoading::fillProgressed);
    connect(m_fill.get(), &DocumentFill::finished, this, &TextLoading::filled);
    m_progressBar->setRange(0, 1000);
    m_progressBar->setValue(0);
    m_fill->start();
}

void TextLoading::fillProgressed()
{
    // The caret stays at the start, where the text area shows it.
    if (m_memo->textCursor().position() != 0)
        m_memo->moveCursor(QTextCursor::Start);
    if (m_fill->total() > 0)
        m_progressBar->setValue(int(m_fill->filled() * 1000 / m_fill->total()));
}

void TextLoading::filled()
{
    const Loaded loaded = std::move(m_loaded);
    m_before = {};
    end(QString());
    RunHandler([&] { loaded(m_format); });
}

void TextLoading::cancel()
{
    if (!m_busy)
        return;
    m_reader.cancel();
    if (m_fill) {
        m_fill->stop();
        m_memo->setPlainText(m_before.text);
        m_memo->document()->setModified(m_before.modified);
        QTextCursor caret = m_memo->textCursor();
        caret.setPosition(qMin(m_before.caret, m_memo->document()->characterCount() - 1));
        m_memo->setTextCursor(caret);
        m_memo->verticalScrollBar()->setValue(m_before.scroll);
    }
    m_before = {};
    end(QStringLiteral("ファイルを開くのを中止しました。"));
}

void TextLoading::end(const QString &message)
{
    if (m_fill)
        m_fill.release()->deleteLater(); // it may be the sender
    qApp->removeEventFilter(this);
    m_progressBar->hide();
    if (message.isEmpty())
        m_statusBar->clearMessage();
    else
        m_statusBar->showMessage(message);
    m_loaded = nullptr;
    m_busy = false;
    emit busyChanged(false);
}

// Escape, wherever it is typed, stops the load and does nothing else.
bool TextLoading::eventFilter(QObject *watched, QEvent *event)
{
    if (m_busy && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (event->type() == QEvent::KeyPress)
            cancel();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QProgressBar *TextLoading::progressBar()
{
    if (!m_progressBar)
        m_progressBar = AddProgressBar(m_statusBar);
    return m_progressBar;
}
