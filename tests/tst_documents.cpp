/*
 * Checks how a document's path is taken apart and put together for saving, how its bytes become
 * text and go back, and how whole files are loaded and saved on the real file system. DecodeText
 * finds the encoding and returns it with the text as a TextFormat; EncodeText and SaveTextFile
 * take that format back, so a file keeps its encoding until its text no longer fits. Failures
 * arrive as exceptions whose message is compared in full. The tests that touch files share one
 * temporary folder, except where the folder's exact contents matter.
 */
#include "Failure.h"
#include "documents/DocumentNames.h"
#include "documents/TextFile.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

Q_DECLARE_METATYPE(TextEncoding)

namespace {

// The message of the Failure that call throws, or "" when it throws none.
template <typename Call>
QString FailureOf(Call call)
{
    // Only Failure is caught; another exception goes on to the test runner. A call that wrongly
    // succeeds gives an empty string, which then differs from the expected message.
    try {
        call();
    } catch (const Failure &failure) {
        return failure.message();
    }
    return QString();
}

QByteArray ReadAll(const QString &path)
{
    // QVERIFY returns without a value, so it cannot stand in a function that returns bytes; a text
    // that no test expects does its work.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "(unreadable)";
    return file.readAll();
}

// A failed check here only leaves this helper: it is recorded, but the calling test goes on. The
// file is closed when the function returns, so the bytes are written out before the caller reads
// them.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

const QString CannotOpenMessage = QStringLiteral("ファイル %1 は開けません");
const QString TooLargeMessage = QStringLiteral("文字列の大きさが メモ の制限を越えました");
const QString CannotCreateMessage = QStringLiteral("ファイル %1 を作成できません");
const QString WriteErrorMessage = QStringLiteral("ストリームへの書き込みエラー");

// "日本語" and "表" in CP932; 表 ends in 0x5C, the byte of '\'.
const QByteArray Cp932Nihongo("\x93\xfa\x96\x7b\x8c\xea");
const QByteArray Cp932Hyou("\x95\x5c");

} // namespace

class DocumentsTest : public QObject
{
    Q_OBJECT

private slots:
    void baseName_data();
    void baseName();
    void folder_data();
    void folder();
    void txtEnding_data();
    void txtEnding();
    void separatorsOnThisSystem();
    void titles();
    void joinParameters_data();
    void joinParameters();
    void saveTarget_data();
    void saveTarget();
    void saveAsTarget_data();
    void saveAsTarget();

    void normaliseLineBreaks_data();
    void normaliseLineBreaks();
    void roundTrip_data();
    void roundTrip();
    void unencodableTextSavesAsUtf8_data();
    void unencodableTextSavesAsUtf8();

    void loadReadsUpToCapacity();
    void loadFailures_data();
    void loadFailures();
    void saveWritesExactBytes_data();
    void saveWritesExactBytes();
    void saveReplacesKeepingPermissions();
    void saveThroughSymlinkKeepsLink();
    void saveFailsWhereFileCannotBeCreated();
    void replacesAnotherFile_data();
    void replacesAnotherFile();
    void saveWriteErrorKeepsPreviousFile();

private:
    // One folder for the whole run, removed with the test object. Files stay in it from one test
    // to the next, so a test needs names of its own: loadFailures counts on nothing being called
    // "missing".
    QTemporaryDir m_dir;
};

void DocumentsTest::baseName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("base");
    QTest::newRow("lower") << "/docs/memo.txt" << "memo";
    QTest::newRow("upper") << "/docs/memo.TXT" << "memo";
    QTest::newRow("no folder") << "memo.txt" << "memo";
    // Only .txt and .TXT count as the ending; another mix of cases belongs to the name.
    QTest::newRow("mixed case kept") << "/docs/memo.Txt" << "memo.Txt";
    QTest::newRow("no ending") << "/docs/memo" << "memo";
    QTest::newRow("only last stripped") << "/docs/memo.txt.txt" << "memo.txt";
    QTest::newRow("ending only") << "/docs/.txt" << "";
    QTest::newRow("other ending") << "/docs/notes.log" << "notes.log";
}

void DocumentsTest::baseName()
{
    QFETCH(QString, path);
    QFETCH(QString, base);
    QCOMPARE(BaseNameOf(path), base);
}

void DocumentsTest::folder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::newRow("nested") << "/docs/memo.txt" << "/docs";
    QTest::newRow("deeper") << "/home/me/docs/memo.txt" << "/home/me/docs";
    // A file in the root and a bare name both give an empty folder, so the folder alone does not
    // tell them apart.
    QTest::newRow("in root") << "/memo.txt" << "";
    QTest::newRow("bare name") << "memo.txt" << "";
    QTest::newRow("relative") << "docs/memo.txt" << "docs";
}

void DocumentsTest::folder()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QCOMPARE(FolderOf(path), folder);
}

void DocumentsTest::txtEnding_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stripped");
    QTest::addColumn<QString>("ending");
    QTest::newRow("lower") << "memo.txt" << "memo" << ".txt";
    QTest::newRow("upper") << "memo.TXT" << "memo" << ".TXT";
    QTest::newRow("title case") << "memo.Txt" << "memo.Txt" << "";
    QTest::newRow("odd case") << "memo.tXT" << "memo.tXT" << "";
    QTest::newRow("ending alone") << ".txt" << "" << ".txt";
    QTest::newRow("too short") << "txt" << "txt" << "";
    QTest::newRow("empty") << "" << "" << "";
    QTest::newRow("other") << "/docs/notes.log" << "/docs/notes.log" << "";
}

void DocumentsTest::txtEnding()
{
    QFETCH(QString, name);
    QFETCH(QString, stripped);
    QFETCH(QString, ending);
    QCOMPARE(StripTxt(name), stripped);
    QCOMPARE(TxtEndingOf(name), ending);
}

void DocumentsTest::separatorsOnThisSystem()
{
#ifdef Q_OS_WIN
    QCOMPARE(FileNameOf(QStringLiteral("C:\\docs\\memo.txt")), QStringLiteral("memo.txt"));
    QCOMPARE(FileNameOf(QStringLiteral("C:memo.txt")), QStringLiteral("memo.txt"));
#else
    // Only "/" separates here; "\" and ":" belong to the name.
    QCOMPARE(FileNameOf(QStringLiteral("a\\b:c.txt")), QStringLiteral("a\\b:c.txt"));
    QCOMPARE(FolderOf(QStringLiteral("a\\b:c.txt")), QString());
#endif
}

void DocumentsTest::titles()
{
    QCOMPARE(TitleFor(BaseNameOf(QStringLiteral("/docs/memo.txt"))), QStringLiteral("memo -- Clattern !"));
    QCOMPARE(TitleFor(BaseNameOf(QStringLiteral("/docs/.txt"))), QStringLiteral(" -- Clattern !"));
    QCOMPARE(NewDocumentTitle(), QStringLiteral("新規文章 -- Clattern !"));
    QCOMPARE(TitleFor(QStringLiteral("memo"), true), QStringLiteral("*memo -- Clattern !"));
}

void DocumentsTest::joinParameters_data()
{
    QTest::addColumn<QStringList>("parameters");
    QTest::addColumn<QString>("joined");
    QTest::newRow("split path") << QStringList{"/My", "Documents/memo.txt"} << "/My Documents/memo.txt";
    // Parts are joined by one blank and an empty part adds nothing, so "a", "" and "b" give one
    // blank between and not two.
    QTest::newRow("empty skipped") << QStringList{"a", "", "b"} << "a b";
    QTest::newRow("empty at ends") << QStringList{"", "a", ""} << "a";
    QTest::newRow("inner blanks kept") << QStringList{"a b"} << "a b";
    QTest::newRow("none") << QStringList{} << "";
}

void DocumentsTest::joinParameters()
{
    QFETCH(QStringList, parameters);
    QFETCH(QString, joined);
    QCOMPARE(JoinParameters(parameters), joined);
}

void DocumentsTest::saveTarget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("target");
    QTest::newRow("lower") << "/docs/memo" << ".txt" << "/docs/memo.txt";
    QTest::newRow("upper") << "/docs/memo" << ".TXT" << "/docs/memo.TXT";
    QTest::newRow("no ending") << "/docs/memo" << "" << "/docs/memo";
    QTest::newRow("another ending stays") << "/docs/notes.log" << "" << "/docs/notes.log";
    QTest::newRow("title case stays") << "/docs/memo.Txt" << "" << "/docs/memo.Txt";
}

void DocumentsTest::saveTarget()
{
    QFETCH(QString, name);
    QFETCH(QString, ending);
    QFETCH(QString, target);
    QCOMPARE(SaveTargetFor(name, ending), target);
}

void DocumentsTest::saveAsTarget_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("target");
    QTest::newRow("no ending") << "memo" << "memo.TXT";
    QTest::newRow("lower") << "memo.txt" << "memo.txt";
    QTest::newRow("upper") << "/docs/memo.TXT" << "/docs/memo.TXT";
    // A chosen name is left alone only if it ends in .txt or .TXT; .Txt is not one of these and
    // gets .TXT added, unlike in SaveTargetFor, which keeps memo.Txt.
    QTest::newRow("title case") << "memo.Txt" << "memo.Txt.TXT";
    QTest::newRow("other") << "/docs/notes.log" << "/docs/notes.log.TXT";
}

void DocumentsTest::saveAsTarget()
{
    QFETCH(QString, chosen);
    QFETCH(QString, target);
    QCOMPARE(SaveAsTargetFor(chosen), target);
}

void DocumentsTest::normaliseLineBreaks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("normalised");
    QTest::newRow("LF only") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("CR only") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
    QTest::newRow("already CR LF") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QByteArray("a\r\nb\r\nc\r\nd");
    // The first CR stands alone and the second belongs to the LF, so this is two breaks, not one
    // and not three.
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QByteArray("a\r\n\r\nb");
    QTest::newRow("LF CR") << QByteArray("\n\r") << QByteArray("\r\n\r\n");
    QTest::newRow("no final break") << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void DocumentsTest::normaliseLineBreaks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, normalised);
    QCOMPARE(NormaliseLineBreaks(bytes), normalised);
}

void DocumentsTest::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<bool>("byteOrderMark");

    const QByteArray bom("\xef\xbb\xbf");
    const QByteArray nihongoUtf8 = QStringLiteral("日本語").toUtf8();
    QTest::newRow("empty") << QByteArray() << "" << TextEncoding::Utf8 << false;
    QTest::newRow("UTF-8") << nihongoUtf8 + "\nabc" << "日本語\nabc" << TextEncoding::Utf8 << false;
    QTest::newRow("UTF-8 BOM") << bom + nihongoUtf8 + "\r\n" << "日本語\n" << TextEncoding::Utf8 << true;
    QTest::newRow("BOM alone") << bom << "" << TextEncoding::Utf8 << true;
    // Just one mark is taken off; a second stays in the text as U+FEFF and is written out again
    // after the first.
    QTest::newRow("second BOM is text") << bom + bom + "a" << QStringLiteral("\ufeffa") << TextEncoding::Utf8 << true;
    QTest::newRow("UTF-8 no-break space") << QByteArray("a\xc2\xa0z") << QStringLiteral("a\u00a0z") << TextEncoding::Utf8 << false;
    // 0x93 cannot begin a UTF-8 character, so these bytes are not UTF-8, and CP932 is taken
    // because they come back from it unchanged.
    QTest::newRow("CP932") << Cp932Nihongo + "\r\n" + Cp932Hyou << "日本語\n表" << TextEncoding::Cp932 << false;
    // 0x5C occurs here both as the second byte of 表 and as a real backslash; code that works on
    // single bytes has to keep the two apart, next to a line break as well.
    QTest::newRow("CP932 0x5C trail before break") << Cp932Hyou + "\r" + Cp932Hyou + "\\\n"
                                                   << "表\n表\\\n" << TextEncoding::Cp932 << false;
    // A lead byte cut off at the end, and a pair that re-encodes as its twin
    // (NEC-selected 0xED40 becomes IBM 0xFA5C): neither comes back from CP932.
    QTest::newRow("cut CP932") << Cp932Nihongo + "\x81" << QStringLiteral("\u0093\u00fa\u0096{\u008c\u00ea\u0081")
                               << TextEncoding::Latin1 << false;
    QTest::newRow("CP932 twin") << QByteArray("\xed\x40") << QStringLiteral("\u00ed@") << TextEncoding::Latin1 << false;
    // Latin-1 gives a character to every byte, so it is what remains when neither UTF-8 nor CP932
    // fits, and no byte is lost on saving.
    QTest::newRow("Latin-1") << QByteArray("caf\xe9\r\xff\xfe") << QStringLiteral("caf\u00e9\n\u00ff\u00fe")
                             << TextEncoding::Latin1 << false;
    QTest::newRow("Latin-1 no-break space") << QByteArray("\xa0\n") << QStringLiteral("\u00a0\n")
                                            << TextEncoding::Latin1 << false;
    QTest::newRow("UTF-8, breaks of every kind")
        << QByteArray("\xe6\x97\xa5\r\n\xe6\x9c\xac\r\r\n\n\xe8\xaa\x9e\r") << QStringLiteral("日\n本\n\n\n語\n")
        << TextEncoding::Utf8 << false;
    // Lengths are given because the text holds NULs, at which a plain C string would end. In the
    // CP932 row below, 4 is the NUL and the three UTF-8 bytes of 表.
    QTest::newRow("NUL in UTF-8") << QByteArray("a\0b\0\n", 5) << QString::fromUtf8("a\0b\0\n", 5)
                                  << TextEncoding::Utf8 << false;
    QTest::newRow("NUL in CP932") << QByteArray("\0", 1) + Cp932Hyou << QString::fromUtf8("\0表", 4)
                                  << TextEncoding::Cp932 << false;
    QTest::newRow("NUL in Latin-1") << QByteArray("\xff\0", 2) << QString::fromUtf8("\xc3\xbf\0", 3)
                                    << TextEncoding::Latin1 << false;
}

void DocumentsTest::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(TextEncoding, encoding);
    QFETCH(bool, byteOrderMark);

    const DecodedText decoded = DecodeText(bytes);
    QCOMPARE(decoded.text, text);
    QCOMPARE(decoded.format.encoding, encoding);
    QCOMPARE(decoded.format.byteOrderMark, byteOrderMark);

    // EncodeText may change the format it is given, so it works on a copy; for text straight from
    // the file it must leave it alone. Line breaks come out as CR LF, which is why the bytes are
    // compared in normalised form: "\nabc" is saved as "\r\nabc".
    TextFormat format = decoded.format;
    QCOMPARE(EncodeText(decoded.text, format), NormaliseLineBreaks(bytes));
    QVERIFY(format == decoded.format);

    // Decoded in pieces, as a big file is, whichever bytes a piece ends on.
    for (const qsizetype pieceBytes : {1, 2, 3, 5, 1 << 20}) {
        // One-byte pieces split each three-byte 日 and each CR LF, which must still come out as one
        // character and one break; 1 << 20 takes the whole input at once.
        QString pieces;
        qsizetype taken = 0;
        const TextFormat inPieces = DecodeTextInPieces(bytes, pieceBytes, [&](QString piece, qsizetype bytesTaken) {
            pieces += piece;
            taken = bytesTaken;
            return true;
        });
        QCOMPARE(pieces, text);
        QVERIFY(inPieces == decoded.format);
        // The last call has to report all of the input as taken, a byte order mark included. For
        // an empty text the callback need not have been called, so taken is then compared with
        // itself.
        QCOMPARE(taken, text.isEmpty() ? taken : bytes.size());
    }
}

void DocumentsTest::unencodableTextSavesAsUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("added");
    QTest::newRow("emoji in CP932") << Cp932Nihongo + "\r\n" << QStringLiteral("😀");
    QTest::newRow("no-break space in CP932") << Cp932Hyou << QStringLiteral("\u00a0");
    // 0x5C is the backslash in CP932, so a yen sign squeezed into it would be read back as another
    // character; UTF-8 is expected instead of such a look-alike.
    QTest::newRow("yen sign in CP932") << Cp932Hyou << QStringLiteral("\u00a5");
    QTest::newRow("kanji in Latin-1") << QByteArray("caf\xe9") << QStringLiteral("日");
}

void DocumentsTest::unencodableTextSavesAsUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, added);

    const DecodedText decoded = DecodeText(bytes);
    QVERIFY(decoded.format.encoding != TextEncoding::Utf8);
    const QString text = decoded.text + added + u'\n';

    TextFormat format = decoded.format;
    const QByteArray saved = EncodeText(text, format);
    // The argument now tells what was really written: UTF-8 without a mark. A caller that went on
    // with the old format would describe the saved bytes wrongly.
    QVERIFY(format == TextFormat{});
    QCOMPARE(saved, NormaliseLineBreaks(text.toUtf8()));
    QCOMPARE(DecodeText(saved).text, text);
}

void DocumentsTest::loadReadsUpToCapacity()
{
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("shift-jis.txt"));
    const QByteArray bytes = Cp932Nihongo + "\n" + Cp932Hyou;
    WriteAll(path, bytes);

    // The capacity is in bytes and may be used in full: 6 + 1 + 2 = 9 bytes load under a limit of
    // 9, though they hold only 5 characters.
    const DecodedText loaded = LoadTextFile(path, bytes.size());
    QCOMPARE(loaded.text, QStringLiteral("日本語\n表"));
    QCOMPARE(loaded.format.encoding, TextEncoding::Cp932);
}

void DocumentsTest::loadFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("folder") << "folder";
#ifdef Q_OS_UNIX
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("device") << "device";
    // Said to be empty, yet reads on: as a file still being written.
    QTest::newRow("grows while read") << "grows";
#endif
    QTest::newRow("oversized") << "oversized";
}

void DocumentsTest::loadFailures()
{
    QFETCH(QString, kind);
    QVERIFY(m_dir.isValid());
    QString path = m_dir.filePath(kind);
    QString message = CannotOpenMessage.arg(path);
    const qint64 capacity = 4;

    if (kind == u"folder") {
        QVERIFY(QDir(m_dir.path()).mkdir(kind));
    } else if (kind == u"fifo") {
#ifdef Q_OS_UNIX
        // Nobody writes to it: opening it for reading must not wait for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
    } else if (kind == u"device") {
        // It can be opened and never ends, so reading it to the end would not return; the expected
        // failure is that of a file that cannot be opened.
        path = QStringLiteral("/dev/zero");
        message = CannotOpenMessage.arg(path);
    } else if (kind == u"grows") {
        // Its reported size of 0 is within the capacity, so the failure is the one about a file
        // changed while being read and not the one about size.
        path = QStringLiteral("/proc/self/status");
        message = QStringLiteral("ファイル %1 は読み込みの間に変わりました。もう一度開いてください").arg(path);
    } else if (kind == u"oversized") {
        WriteAll(path, QByteArray(capacity + 1, 'x'));
        message = TooLargeMessage;
    }

    QCOMPARE(FailureOf([&] { LoadTextFile(path, capacity); }), message);
}

void DocumentsTest::saveWritesExactBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<bool>("byteOrderMark");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << "" << TextEncoding::Utf8 << false << QByteArray();
    QTest::newRow("UTF-8 without final break") << "表\nb" << TextEncoding::Utf8 << false
                                               << QStringLiteral("表\r\nb").toUtf8();
    // The literal is split because "a" is a hex digit: in one piece, \xbfa would be read as a
    // single escape.
    QTest::newRow("UTF-8 BOM") << "a\n" << TextEncoding::Utf8 << true << QByteArray("\xef\xbb\xbf" "a\r\n");
    QTest::newRow("CP932") << "表\n" << TextEncoding::Cp932 << false << Cp932Hyou + "\r\n";
    QTest::newRow("Latin-1") << QStringLiteral("\u00e9\n") << TextEncoding::Latin1 << false << QByteArray("\xe9\r\n");
}

void DocumentsTest::saveWritesExactBytes()
{
    QFETCH(QString, text);
    QFETCH(TextEncoding, encoding);
    QFETCH(bool, byteOrderMark);
    QFETCH(QByteArray, bytes);

    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("exact.txt"));
    const TextFormat format{encoding, byteOrderMark};
    // The returned format is the one really written, which is the given one as long as the text
    // fits in it. The rows share one path, so a save also has to drop what was there: the 3 bytes
    // of the Latin-1 row replace the 4 of the CP932 row.
    QVERIFY(SaveTextFile(path, text, format) == format);
    QCOMPARE(ReadAll(path), bytes);
}

void DocumentsTest::saveReplacesKeepingPermissions()
{
#ifdef Q_OS_WIN
    QSKIP("Windows files have no Unix permission bits to keep");
#endif
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("private.txt"));
    WriteAll(path, "old contents, longer than the new ones");
    // This is mode 0640. Qt reports the rights of the current user as well, so the User flags have
    // to be in the value for the comparison after the save to hold.
    const auto ownerReadWriteGroupRead = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
                                         | QFile::WriteUser | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, ownerReadWriteGroupRead));

    SaveTextFile(path, QStringLiteral("new"), TextFormat{});
    QCOMPARE(ReadAll(path), QByteArray("new"));
    QCOMPARE(QFile::permissions(path), ownerReadWriteGroupRead);
}

void DocumentsTest::saveThroughSymlinkKeepsLink()
{
    QVERIFY(m_dir.isValid());
    const QString target = m_dir.filePath(QStringLiteral("target.txt"));
    const QString link = m_dir.filePath(QStringLiteral("link.txt"));
    WriteAll(target, "old");
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes a shortcut (.lnk) on Windows, which file writes do not follow");
#endif
    if (!QFile::link(target, link))
        QSKIP("This file system has no symbolic links");

    SaveTextFile(link, QStringLiteral("new"), TextFormat{});
    // A save that put a new file in the place of the path would turn the link into a plain file
    // and leave target.txt old, so both are checked.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadAll(target), QByteArray("new"));
}

void DocumentsTest::saveFailsWhereFileCannotBeCreated()
{
    QVERIFY(m_dir.isValid());
    const QString path = m_dir.filePath(QStringLiteral("no such folder/memo.txt"));
    QCOMPARE(FailureOf([&] { SaveTextFile(path, QStringLiteral("text"), TextFormat{}); }),
             CannotCreateMessage.arg(path));
    QVERIFY(!QFileInfo::exists(path));
}

void DocumentsTest::saveWriteErrorKeepsPreviousFile()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("memo.txt"));
    WriteAll(path, "previous");

    // A file size limit makes the write fail part of the way, as a full disk would.
    rlimit limit{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    // Only the soft limit is lowered, which a process may raise again up to the hard one without
    // special rights. The text is 65536 bytes in UTF-8, far more than the 4096 allowed.
    limit.rlim_cur = 4096;
    // Past the limit the system sends SIGXFSZ, which by default ends the process; ignored, it lets
    // the write return an error instead. It is set before the limit, so that no write can meet the
    // limit with the default in force.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The message is kept and compared only after limit and signal handler are back: a QCOMPARE
    // that fails returns at once and would leave both in force for the tests that follow.
    const QString message = FailureOf([&] {
        SaveTextFile(path, QString(64 * 1024, u'x'), TextFormat{});
    });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(message, WriteErrorMessage);
    QCOMPARE(ReadAll(path), QByteArray("previous"));
    // Hidden files are listed too, so a temporary file left beside memo.txt would be seen.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("memo.txt")});
#else
    QSKIP("Needs a file size limit");
#endif
}

void DocumentsTest::replacesAnotherFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("own"); // the document's own file, "" for none
    QTest::addColumn<bool>("replaces");
    // In the folder: memo.txt, other.TXT, link.txt -> memo.txt, and folder/.
    QTest::newRow("nothing there") << "memo.TXT" << "memo.txt" << false;
    QTest::newRow("its own file") << "memo.txt" << "memo.txt" << false;
    QTest::newRow("its own file through a link") << "link.txt" << "memo.txt" << false;
    // What counts is the file a path leads to, not its text: the link and the way through
    // folder/.. both end at memo.txt.
    QTest::newRow("its own file by another path") << "folder/../memo.txt" << "memo.txt" << false;
    QTest::newRow("another file") << "other.TXT" << "memo.txt" << true;
    QTest::newRow("any file, for a new document") << "memo.txt" << "" << true;
    // The document's own file no longer exists, so whatever stands at the target cannot be it.
    QTest::newRow("its own file gone, another there now") << "other.TXT" << "gone.txt" << true;
    QTest::newRow("a folder fails to be written instead") << "folder" << "" << false;
}

void DocumentsTest::replacesAnotherFile()
{
    QFETCH(QString, target);
    QFETCH(QString, own);
    QFETCH(bool, replaces);
#ifdef Q_OS_WIN
    if (target == QLatin1String("link.txt"))
        QSKIP("QFile::link makes a shortcut on Windows, which is a file of its own");
#endif
    const QTemporaryDir folder; // of its own: other tests leave a link.txt behind
    const QDir dir(folder.path());
    for (const char *name : {"memo.txt", "other.TXT"})
        TestFiles::writeFile(dir.filePath(QString::fromLatin1(name)), "x");
    QFile::link(dir.filePath(QStringLiteral("memo.txt")), dir.filePath(QStringLiteral("link.txt")));
    dir.mkdir(QStringLiteral("folder"));
    // filePath() of an empty name gives the folder itself, so a document without a file is passed
    // as an empty string instead.
    QCOMPARE(ReplacesAnotherFile(dir.filePath(target), own.isEmpty() ? QString() : dir.filePath(own)), replaces);
}

QTEST_GUILESS_MAIN(DocumentsTest)
#include "tst_documents.moc"
