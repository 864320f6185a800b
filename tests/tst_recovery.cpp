/*
 * Checks the recovery copy from its bytes up to whole processes: encoding and decoding, a
 * TextSnapshot edited midway, and RecoveryKeeper and RecoveryFolder working on real files. Keepers
 * are driven through textChanged, writeNow and discard, and what they wrote is then decoded from
 * disk instead of being asked of the keeper. Tests share m_folder and m_documents, which init
 * renews before each test function and data row. The executable also serves as its own second
 * program: with a special argument main writes one copy and waits to be killed, so that a crash
 * can be tested.
 */
#include "recovery/RecoveryKeeper.h"

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The recovery copy without a window: its file format, how the text is copied
// while it is being edited, when it is written, and which copies a starting
// program is offered.
class RecoveryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void copyRoundTrip();
    void damagedFilesAreNoCopies_data();
    void damagedFilesAreNoCopies();

    void editsDuringACopyAreTakenIn_data();
    void editsDuringACopyAreTakenIn();
    void copyFollowsChangesWithinASecond();
    void writeNowWritesBeforeReturning();
    void discardLeavesNothing();
    void emptyUnnamedTextKeepsNoCopy();
    void eachKeeperHasItsOwnCopy();
    void unwritableFolderFailsOnce();

    void onlyCopiesOfEndedProgramsAreOffered();
    void crashedProgramsCopyIsOffered();
    void emptyUnnamedCopiesAreNotOffered();

private:
    // Hidden files are listed too, so leftovers with dot names cannot go unnoticed. A folder that
    // does not exist gives an empty list, the same as an empty folder.
    QStringList entries() const
    {
        return QDir(m_folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    // A keeper of a document of its own holding text.
    std::unique_ptr<RecoveryKeeper> keeper(const QString &text)
    {
        // Kept in m_documents so that a test can reach the document through back(). The keeper
        // gets a bare pointer, so the document is left alive until the next init, after the test's
        // keepers are gone.
        auto *document = new QTextDocument(text, this);
        m_documents.push_back(document);
        // The callback gives the details only. Its text is cleared, so any text read back from the
        // file must have come from the document.
        return std::make_unique<RecoveryKeeper>(RecoveryFolder(m_folder), document, [] {
            RecoveryCopy copy = sample();
            copy.text.clear();
            return copy;
        });
    }
    // Names and text go beyond ASCII and the time has milliseconds, so a round trip that narrows
    // characters or rounds to seconds is noticed.
    static RecoveryCopy sample()
    {
        RecoveryCopy copy;
        copy.text = QStringLiteral("一行目\n二行目 ½");
        copy.documentName = QStringLiteral("/home/user/メモ");
        copy.documentEnding = QStringLiteral(".txt");
        copy.documentFile = QStringLiteral("/home/user/メモ.txt");
        copy.titleName = QStringLiteral("メモ");
        copy.format = {TextEncoding::Cp932, false};
        copy.savedAt = QDateTime(QDate(2026, 12, 16), QTime(9, 30, 15, 250));
        return copy;
    }
    // An unopenable file and an undecodable one both give nullopt. With value_or a polling
    // comparison can treat either as an empty copy and try again.
    static std::optional<RecoveryCopy> readCopy(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return DecodeRecoveryCopy(file.readAll());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Two levels below m_dir, neither of them created by init. A keeper has to make the folder
    // itself, and a test can block it by putting a file at "state".
    QString m_folder;
    std::vector<QTextDocument *> m_documents;
};

void RecoveryTest::init()
{
    // Replacing the old QTemporaryDir deletes its directory with everything in it, so no copy or
    // lock reaches the next test.
    m_dir = std::make_unique<QTemporaryDir>();
    m_folder = m_dir->filePath(QStringLiteral("state/clattern"));
    for (QTextDocument *document : m_documents)
        delete document;
    m_documents.clear();
}

void RecoveryTest::copyRoundTrip()
{
    // Latin1 cannot express the Japanese sample text, yet it must come back whole: the format is a
    // remembered detail of the document, not the encoding that limits the copy's text.
    for (const TextFormat format : {TextFormat{TextEncoding::Cp932, false}, TextFormat{TextEncoding::Utf8, true},
                                    TextFormat{TextEncoding::Latin1, false}}) {
        RecoveryCopy copy = sample();
        copy.format = format;
        const std::optional<RecoveryCopy> back = DecodeRecoveryCopy(EncodeRecoveryCopy(copy));
        QVERIFY(back);
        QCOMPARE(back->text, copy.text);
        QCOMPARE(back->documentName, copy.documentName);
        QCOMPARE(back->documentEnding, copy.documentEnding);
        QCOMPARE(back->documentFile, copy.documentFile);
        QCOMPARE(back->titleName, copy.titleName);
        QVERIFY(back->format == format);
        QCOMPARE(back->savedAt, copy.savedAt);
    }
    RecoveryCopy empty = sample();
    empty.text.clear();
    empty.documentName.clear();
    QCOMPARE(DecodeRecoveryCopy(EncodeRecoveryCopy(empty))->text, QString());
}

void RecoveryTest::damagedFilesAreNoCopies_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray whole = EncodeRecoveryCopy(sample());
    // The file is a signature line, a line of JSON details, then the text. The search starts one
    // past the first newline, so this is the end of the details.
    const qsizetype detailsEnd = whole.indexOf('\n', whole.indexOf('\n') + 1);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a text file") << QByteArray("Dear diary,\nnothing here.\n");
    QTest::newRow("signature only") << whole.left(whole.indexOf('\n') + 1);
    QTest::newRow("cut in the details") << whole.left(detailsEnd - 5);
    // One row too short and one too long: the text must match the length the details promise, in
    // both directions.
    QTest::newRow("cut in the text") << whole.chopped(3);
    QTest::newRow("more text than said") << whole + "x";
    QTest::newRow("details not JSON") << QByteArray(whole).replace(whole.indexOf('{'), 1, "[");
    // The row depends on the encoder writing exactly this name. If it were not found, replace
    // would change nothing and the intact copy would fail the test.
    QTest::newRow("unknown encoding") << QByteArray(whole).replace("CP932", "EBCDIC");
    // The quotes make only the ending itself match; the file name also ends in .txt but has no
    // quote before the dot.
    QTest::newRow("foreign ending") << QByteArray(whole).replace("\".txt\"", "\".exe\"");
    QTest::newRow("binary") << QByteArray(4096, '\xff');
}

void RecoveryTest::damagedFilesAreNoCopies()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!DecodeRecoveryCopy(bytes));
}

void RecoveryTest::editsDuringACopyAreTakenIn_data()
{
    QTest::addColumn<int>("line"); // where the edit is made: before or after the copy has got there
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<int>("removed"); // characters removed after the insertion point
    QTest::newRow("typing in a copied line") << 10 << "x" << 0;
    QTest::newRow("typing ahead of the copy") << 40000 << "x" << 0;
    QTest::newRow("Enter in a copied line") << 10 << "\n" << 0;
    QTest::newRow("joining copied lines") << 10 << "" << 12;
    QTest::newRow("joining across the copy's progress") << 0 << "" << 1000000;
    QTest::newRow("pasting many lines into copied ones") << 5 << QString(QStringLiteral("pasted\n")).repeated(3000)
                                                         << 0;
    QTest::newRow("replacing everything") << 0 << "new text" << 99999999;
}

void RecoveryTest::editsDuringACopyAreTakenIn()
{
    QFETCH(int, line);
    QFETCH(QString, inserted);
    QFETCH(int, removed);
    // Large enough that one slice of copying cannot finish it.
    QTextDocument document(QStringLiteral("line of some length in a large document\n").repeated(50000));
    document.documentLayout(); // as in the text area: edits are reported once laid out
    TextSnapshot snapshot(&document);
    QSignalSpy finished(&snapshot, &TextSnapshot::finished);
    snapshot.start();
    QCoreApplication::processEvents(); // one slice
    // Guards the test itself: had the snapshot already finished, the edit below would come after
    // the copy and prove nothing.
    QVERIFY(snapshot.isRunning());

    QTextCursor cursor(document.findBlockByNumber(line));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    // characterCount includes the final block separator, hence the 1 taken off. For 99999999 the
    // minimum is 2000001 - 3 - 1 = 1999997, which selects exactly up to the last cursor position,
    // 2000000.
    cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, qMin(removed, document.characterCount() - cursor.position() - 1));
    cursor.insertText(inserted);

    QTRY_COMPARE(finished.size(), 1);
    // toRawText leaves block separators as U+2029 and alters no other characters, so only the
    // separators are converted before comparing with the snapshot's joined lines.
    QString expected = document.toRawText();
    expected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QCOMPARE(finished.at(0).at(0).toStringList().join(QLatin1Char('\n')), expected);
}

void RecoveryTest::copyFollowsChangesWithinASecond()
{
    // Steady typing that never pauses is still copied while it goes on.
    auto recovery = keeper({});
    QTextDocument *document = m_documents.back();
    QTextCursor cursor(document);
    bool copiedWhileTyping = false;
    // Forty changes 50 ms apart take at least two seconds. A keeper that restarted its delay at
    // each change would write nothing in that time.
    for (int key = 0; key < 40; ++key) {
        cursor.insertText(QStringLiteral("a"));
        recovery->textChanged();
        QTest::qWait(50);
        copiedWhileTyping = copiedWhileTyping || !recovery->copyPath().isEmpty();
    }
    QVERIFY(copiedWhileTyping);
    // After the last change, the copy holds all of it.
    QTRY_COMPARE(readCopy(recovery->copyPath()).value_or(RecoveryCopy{}).text, QString(40, QLatin1Char('a')));
    QCOMPARE(entries().size(), 2); // the copy and its lock
}

void RecoveryTest::writeNowWritesBeforeReturning()
{
    auto recovery = keeper(QStringLiteral("last words"));
    recovery->writeNow();
    // Read without returning to the event loop, so a write merely queued by writeNow would not be
    // there yet.
    QCOMPARE(readCopy(recovery->copyPath())->text, QStringLiteral("last words"));
}

void RecoveryTest::discardLeavesNothing()
{
    {
        auto recovery = keeper(QStringLiteral("x"));
        recovery->writeNow();
        QVERIFY(QFile::exists(recovery->copyPath()));
        recovery->discard();
        // Polled because the deletion may come after discard has returned.
        QTRY_VERIFY(!QFile::exists(recovery->copyPath()));
        recovery->textChanged();
        recovery->discard(); // a copy taken and dropped before it was due
    }
    // Checked after the keeper is destroyed, so that its lock must be gone as well as the copy.
    QCOMPARE(entries(), QStringList());
}

// A new document emptied again holds nothing to restore: its copy goes. An
// emptied named document still does (Save would empty its file).
void RecoveryTest::emptyUnnamedTextKeepsNoCopy()
{
    QTextDocument document(QStringLiteral("typed"));
    QString name;
    // The callback reads name by reference, so assigning it later turns the same keeper's document
    // into a named one. The document is declared first and so outlives the keeper.
    RecoveryKeeper recovery(RecoveryFolder(m_folder), &document, [&] {
        RecoveryCopy copy;
        copy.documentName = name;
        copy.savedAt = QDateTime::currentDateTime();
        return copy;
    });
    recovery.writeNow();
    const QString path = recovery.copyPath();
    QVERIFY(QFile::exists(path));
    document.clear();
    recovery.writeNow();
    QVERIFY(!QFile::exists(path));
    recovery.textChanged(); // and when it is due by itself
    // Longer than the second within which a change is due to be copied; a shorter wait would pass
    // without the keeper having acted.
    QTest::qWait(1200);
    QVERIFY(!QFile::exists(path));

    name = QStringLiteral("/home/user/memo");
    recovery.writeNow();
    QCOMPARE(readCopy(path).value_or(RecoveryCopy{}).documentName, name);
}

void RecoveryTest::eachKeeperHasItsOwnCopy()
{
    auto first = keeper(QStringLiteral("first"));
    auto second = keeper(QStringLiteral("second"));
    first->writeNow();
    second->writeNow();
    QVERIFY(first->copyPath() != second->copyPath());
    QCOMPARE(readCopy(first->copyPath())->text, QStringLiteral("first"));
    QCOMPARE(readCopy(second->copyPath())->text, QStringLiteral("second"));
}

void RecoveryTest::unwritableFolderFailsOnce()
{
    // A file where the folder should be: nothing can be written under it.
    QFile blocker(m_dir->filePath(QStringLiteral("state")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto recovery = keeper(QStringLiteral("x"));
    QSignalSpy failures(recovery.get(), &RecoveryKeeper::writeFailed);
    recovery->writeNow();
    QTRY_COMPARE(failures.size(), 1);
    QCOMPARE(failures.at(0).at(0).toString(), m_folder);
    // After one failure the keeper gives up. The later textChanged and writeNow must neither write
    // nor report again, even once the delay has run out.
    QVERIFY(!recovery->isKeeping());
    recovery->textChanged();
    recovery->writeNow();
    QTest::qWait(1200);
    QCOMPARE(failures.size(), 1);
}

void RecoveryTest::onlyCopiesOfEndedProgramsAreOffered()
{
    const RecoveryFolder folder(m_folder);
    auto older = keeper(QStringLiteral("older"));
    older->writeNow();
    // Both copies carry the same savedAt from sample(), so the order cannot come from it; the
    // pause sets the files themselves apart in time.
    QTest::qWait(20);
    auto newer = keeper(QStringLiteral("newer"));
    newer->writeNow();
    QVERIFY(!folder.claimNewestOrphan()); // both programs still run

    // Ended, as at the end of a session: their copies stay and are offered, newest first.
    older.reset();
    // Destroying a keeper without discard gives up its hold but leaves the copy on disk, unlike
    // the discarded one above.
    newer.reset();
    {
        auto claimed = folder.claimNewestOrphan();
        QVERIFY(claimed);
        QCOMPARE(claimed->copy().text, QStringLiteral("newer"));
        // Held while it is being offered: another start gets the next one.
        QCOMPARE(folder.claimNewestOrphan()->copy().text, QStringLiteral("older"));
    }
    // A damaged newer file is passed over and left alone.
    QTest::qWait(20);
    const QString damaged = folder.newCopyPath();
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(EncodeRecoveryCopy(sample()).chopped(1));
    file.close();
    // The earlier claims ended with their scope and removed nothing, so "newer" is on offer again.
    // Only remove() takes it away and lets "older" come next.
    auto claimed = folder.claimNewestOrphan();
    QCOMPARE(claimed->copy().text, QStringLiteral("newer"));
    claimed->remove();
    QCOMPARE(folder.claimNewestOrphan()->copy().text, QStringLiteral("older"));
    QVERIFY(QFile::exists(damaged));
}

void RecoveryTest::crashedProgramsCopyIsOffered()
{
    // Another program writes its copy and keeps running, then is killed.
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-copy-and-wait"), m_folder});
    QVERIFY(other.waitForReadyRead(10000));
    // The word is printed after writeNow has returned, so from here on the copy exists and its
    // owner is alive.
    QCOMPARE(other.readAll().trimmed(), QByteArray("written"));
    const RecoveryFolder folder(m_folder);
    QVERIFY(!folder.claimNewestOrphan());
    // A killed process runs no destructors, so whatever marks its copy as in use is left behind
    // and must be recognised as belonging to a dead program.
    other.kill();
    QVERIFY(other.waitForFinished());
    auto claimed = folder.claimNewestOrphan();
    QVERIFY(claimed);
    QCOMPARE(claimed->copy().text, QStringLiteral("from another program"));
}

// Left by an earlier program: passed over and deleted, never offered.
void RecoveryTest::emptyUnnamedCopiesAreNotOffered()
{
    const RecoveryFolder folder(m_folder);
    QVERIFY(QDir().mkpath(m_folder));
    RecoveryCopy named = sample();
    named.text.clear();
    RecoveryCopy unnamed = named;
    unnamed.documentName.clear();
    // Order matters: the unnamed copy comes last and is therefore met first, so the claim has to
    // pass over it to reach the named one.
    for (const RecoveryCopy &copy : {named, unnamed}) {
        QFile file(folder.newCopyPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(EncodeRecoveryCopy(copy));
        QTest::qWait(20); // the unnamed one is the newest
    }
    auto claimed = folder.claimNewestOrphan();
    QVERIFY(claimed);
    QCOMPARE(claimed->copy().documentName, named.documentName);
    claimed->remove();
    QVERIFY(!folder.claimNewestOrphan());
    // The unnamed copy was never claimed by the test, so an empty folder shows that the search
    // itself deleted it.
    QCOMPARE(entries(), QStringList());
}

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--write-copy-and-wait") == 0) {
        QTextDocument document(QStringLiteral("from another program"));
        RecoveryKeeper keeper(RecoveryFolder(QString::fromLocal8Bit(argv[2])), &document, [] {
            RecoveryCopy copy;
            copy.savedAt = QDateTime::currentDateTime();
            return copy;
        });
        keeper.writeNow();
        std::puts("written");
        // Output to a pipe is buffered; without the flush the parent would wait its ten seconds
        // for a word still held here.
        std::fflush(stdout);
        // The event loop keeps the keeper alive and its copy held. Returning would destroy it and
        // make this an ordinary end instead of a crash.
        return application.exec(); // until killed
    }
    RecoveryTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recovery.moc"
