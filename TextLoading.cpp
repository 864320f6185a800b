#include "TextLoading.h"

#include "Application.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>

TextLoading::TextLoading(QPlainTextEdit *memo, QStatusBar *statusBar, QObject *parent)
    : QObject(parent)
    , m_memo(memo)
    , m_progress(statusBar, [this] { cancel(); }, this)
{
    connect(&m_reader, &TextFileLoader::pieceRead, this, &TextLoading::pieceRead);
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
    m_bytesRead = 0;
    // A busy bar until the text begins to show.
    m_progress.show(QStringLiteral("ファイルを読み込んでいます… Esc キーで中止します。"), 0);
    emit busyChanged(true);
}

// The text of before goes only once the file's text has begun to come: a
// file that cannot be read at all leaves it as it was.
void TextLoading::startFill()
{
    m_before = {TextOf(m_memo), m_memo->document()->isModified(), m_memo->textCursor().position(),
                m_memo->verticalScrollBar()->value()};
    m_fill = std::make_unique<DocumentFill>(m_memo->document());
    m_fill->setSlice(m_slice);
    connect(m_fill.get(), &DocumentFill::progressed, this, &TextLoading::showProgress);
    connect(m_fill.get(), &DocumentFill::finished, this, &TextLoading::filled);
    m_progress.setMaximum(1000);
    m_fill->start();
}

void TextLoading::pieceRead(const QString &text, qint64 bytesTaken, qint64 fileBytes)
{
    if (!m_fill)
        startFill();
    m_fill->append(text);
    m_bytesRead = fileBytes > 0 ? double(bytesTaken) / double(fileBytes) : 1.0;
}

void TextLoading::fileRead(const TextFormat &format, const QString &failure)
{
    if (!failure.isEmpty()) {
        if (m_fill)
            putBack();
        end(QString());
        ShowErrorBox(failure);
        return;
    }
    m_format = format;
    if (!m_fill)
        startFill(); // an empty file
    m_bytesRead = 1.0;
    m_fill->close();
}

void TextLoading::showProgress()
{
    // The caret stays at the start, where the text area shows it.
    if (m_memo->textCursor().position() != 0)
        m_memo->moveCursor(QTextCursor::Start);
    // The text painted a few times a second, not after every turn, which
    // slowed the load measurably. (Not the whole window: under X11 a window
    // whose updates come and go may miss its last paint.)
    if (m_memo->updatesEnabled()) {
        m_memo->setUpdatesEnabled(false);
        m_sinceShown.start();
    } else if (m_sinceShown.elapsed() >= ShowEvery.count()) {
        m_memo->setUpdatesEnabled(true); // painted before the next turn
    }
    // What is in, of what the file will give, judged from what it has given so far.
    if (m_fill->given() > 0 && m_bytesRead > 0)
        m_progress.setValue(int(1000.0 * m_bytesRead * double(m_fill->filled()) / double(m_fill->given())));
}

void TextLoading::filled()
{
    const Loaded loaded = std::move(m_loaded);
    end(QString());
    RunHandler([&] { loaded(m_format); });
}

void TextLoading::cancel()
{
    if (!m_busy)
        return;
    m_reader.cancel();
    if (m_fill)
        putBack();
    end(QStringLiteral("ファイルを開くのを中止しました。"));
}

void TextLoading::putBack()
{
    m_fill->stop();
    m_memo->setPlainText(m_before.text);
    m_memo->document()->setModified(m_before.modified);
    QTextCursor caret = m_memo->textCursor();
    caret.setPosition(qMin(m_before.caret, m_memo->document()->characterCount() - 1));
    m_memo->setTextCursor(caret);
    m_memo->verticalScrollBar()->setValue(m_before.scroll);
}

void TextLoading::end(const QString &message)
{
    m_memo->setUpdatesEnabled(true);
    if (m_fill)
        m_fill.release()->deleteLater(); // it may be the sender
    m_before = {};
    m_progress.hide(message);
    m_loaded = nullptr;
    m_busy = false;
    emit busyChanged(false);
}
