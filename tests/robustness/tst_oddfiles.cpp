#include "FileFaults.h"
#include "WindowFixture.h"
#include "documents/TextFile.h"

#include <QTemporaryDir>

Q_DECLARE_METATYPE(TextEncoding)

using namespace FileFaults;
using namespace WindowFixture;

namespace {

const QString CannotOpen = QStringLiteral("ファイル %1 は開けません.");
const QString TooLarge = QStringLiteral("文字列の大きさが メモ の制限を越えました.");

} // namespace

// Whatever file the Open dialog is given, the editor either refuses it with a
// message and changes nothing, or opens it so that an unedited Save writes
// back the very bytes it read (line breaks aside).
class OddFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refused_data();
    void refused();
    void openedAndSavedUnchanged_data();
    void openedAndSavedUnchanged();

private:
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void OddFilesTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Searchable by the unprivileged user that reads the unreadable file.
    QVERIFY(setMode(m_dir->path(), 0755));
    m_form = startedWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void OddFilesTest::cleanup()
{
    m_form->hide();
    m_form.reset();
    m_dir.reset();
}

void OddFilesTest::refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("folder") << "folder" << CannotOpen;
    QTest::newRow("FIFO without a writer") << "fifo" << CannotOpen;
    QTest::newRow("/dev/zero") << "/dev/zero" << CannotOpen;
    QTest::newRow("no read permission") << "unreadable" << CannotOpen;
    QTest::newRow("larger than the capacity") << "oversized" << TooLarge;
}

void OddFilesTest::refused()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QString path = m_dir->filePath(kind + QStringLiteral(".txt"));
    const QByteArray contents("must stay as it is");
    if (kind == u"folder") {
        QVERIFY(QDir(m_dir->path()).mkdir(kind + QStringLiteral(".txt")));
    } else if (kind == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (kind.startsWith(u'/')) {
        path = kind;
    } else if (kind == u"unreadable") {
        writeFile(path, contents);
        QVERIFY(setMode(path, 0200));
    } else if (kind == u"oversized") {
        // Sparse: it takes no room on the disk.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(TextCapacity + 1));
    }

    m_form->Memo1->setPlainText(QStringLiteral("kept"));
    m_form->DocumentName = QStringLiteral("before");
    m_form->setWindowTitle(QStringLiteral("before -- Clattern !"));
    m_form->DocumentFormat = {TextEncoding::Cp932, false};
    const CueCounts before = cueCounts(*m_form);
    {
        ErrorBoxes boxes;
        AsUnprivileged unprivileged; // as root, only the permission bits keep the file unread
        openThroughDialog(*m_form, path);
        waitForLoad(*m_form);
        QTRY_COMPARE(boxes.texts, QStringList{message.arg(path)});
    }

    QCOMPARE(m_form->MemoText(), QStringLiteral("kept"));
    QCOMPARE(m_form->DocumentName, QStringLiteral("before"));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("before -- Clattern !"));
    QVERIFY((m_form->DocumentFormat == TextFormat{TextEncoding::Cp932, false}));
    QCOMPARE(cuesSince(*m_form, before), QString());
    if (kind == u"unreadable")
        QCOMPARE(readFile(path), contents);
    if (kind == u"oversized")
        QCOMPARE(QFileInfo(path).size(), TextCapacity + 1);

    // The editor goes on as before.
    QTest::keyClicks(m_form->Memo1, QStringLiteral("!"));
    QVERIFY(m_form->MemoText().contains(u'!'));
}

void OddFilesTest::openedAndSavedUnchanged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::newRow("empty") << QByteArray() << TextEncoding::Utf8;
    QTest::newRow("NUL bytes") << QByteArray("\0a\0\r\n\0\0b\n\0", 11) << TextEncoding::Utf8;
    QByteArray longLine(10 * 1024 * 1024, 'w');
    for (qsizetype i = 7; i < longLine.size(); i += 8)
        longLine[i] = ' ';
    QTest::newRow("one 10 MB line") << longLine + "\r\n" << TextEncoding::Utf8;
    // "日本語" and "表" in CP932, whose bytes are no UTF-8; 表 ends in 0x5C.
    QTest::newRow("CP932, not UTF-8") << QByteArray("\x93\xfa\x96\x7b\x8c\xea\n\x95\x5c\r\x95\x5c")
                                      << TextEncoding::Cp932;
    // 0x81 0x20 is no CP932 pair, 0xFF 0xFE no UTF-8.
    QTest::newRow("neither UTF-8 nor CP932") << QByteArray("\x81 \xff\xfe\r\n\x80\xa0\x0d") << TextEncoding::Latin1;
}

void OddFilesTest::openedAndSavedUnchanged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextEncoding, encoding);
    const QString path = m_dir->filePath(QStringLiteral("odd.txt"));
    writeFile(path, bytes);

    ErrorBoxes boxes;
    openThroughDialog(*m_form, path);
    waitForLoad(*m_form);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("odd -- Clattern !"));
    QCOMPARE(m_form->DocumentFormat.encoding, encoding);
    // What the text area holds is the decoded text, NUL characters and all.
    QVERIFY(m_form->MemoText() == DecodeText(bytes).text);

    m_form->FileSaveMenu->trigger();
    QCOMPARE(boxes.texts, QStringList());
    QVERIFY(readFile(path) == NormaliseLineBreaks(bytes));
    QCOMPARE(entriesOf(m_dir->path()), QStringList{QStringLiteral("odd.txt")});
}

QTEST_MAIN(OddFilesTest)
#include "tst_oddfiles.moc"
