/*
 * Drives the real window through its dialogs and menu actions while the file being saved sits on a
 * full file system, in a read-only folder, behind a symbolic link or under a narrower mode. Each
 * test starts with the folder and window made by init(), opens a file, replaces the text of Memo1
 * and triggers a save. It then compares the bytes, folder entries and title with what they should
 * be. The mount namespace is prepared once, before any test mounts something.
 */
#include "FileFaults.h"
#include "WindowFixture.h"

#include <QTemporaryDir>

#include <sched.h>

using namespace FileFaults;
using namespace WindowFixture;

// Saving where the file system gets in the way, through the real window: a
// failed save keeps the old file byte for byte and the window's name and title,
// a successful one keeps the file's link, folder and permissions; neither leaves
// a temporary file behind.
class SaveFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fullFileSystem_data();
    void fullFileSystem();
    void readOnlyFolderWritableFile();
    void symbolicLinkStaysLink();
    void permissionsKept();

private:
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A new mount namespace can still share mount events with the old one, so "/" is made private
// recursively. That happens only if unshare() succeeded; otherwise it would change the propagation
// of the system's own mounts.
void SaveFaultsTest::initTestCase()
{
    // Mounts made from here on stay in this test's own namespace, where that is
    // allowed, and vanish with it even if it crashes.
    if (::unshare(CLONE_NEWNS) == 0)
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}

void SaveFaultsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(setMode(m_dir->path(), 0755)); // searchable by the unprivileged user
    m_form = startedWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

// The window goes first, while the folder it worked in still exists; destroying the QTemporaryDir
// then deletes the folder and its contents.
void SaveFaultsTest::cleanup()
{
    m_form->hide();
    m_form.reset();
    m_dir.reset();
}

void SaveFaultsTest::fullFileSystem_data()
{
    QTest::addColumn<bool>("saveAs");
    QTest::newRow("Save over the document") << false;
    QTest::newRow("Save As over another file") << true;
}

void SaveFaultsTest::fullFileSystem()
{
    QFETCH(bool, saveAs);
    const QString folder = m_dir->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkdir(folder));
    // A local object, so it is destroyed before cleanup() removes the folder it was given.
    SmallFileSystem small(folder, 64);
    if (!small.isMounted())
        QSKIP(qPrintable(QStringLiteral("Cannot mount a 64 KB tmpfs here (%1); mounting needs root")
                             .arg(small.errorString())));

    const QString document = folder + QStringLiteral("/memo.txt");
    const QString other = folder + QStringLiteral("/other.txt");
    const QByteArray documentBytes("the document as it was\r\n");
    const QByteArray otherBytes("another file\r\n");
    writeFile(document, documentBytes);
    writeFile(other, otherBytes);
    openThroughDialog(*m_form, document);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("memo -- Clattern !"));

    // Larger than the whole file system.
    const QString larger = QString(200 * 1024, u'x');
    // 204800 letters against 65536 bytes: the text could not fit even if the old memo.txt were
    // emptied first.
    m_form->Memo1->setPlainText(larger);
    const CueCounts before = cueCounts(*m_form);
    // Set up before the save because trigger() runs it before returning, and a modal box would
    // hold the test there.
    ErrorBoxes boxes;
    Questions replace(QStringLiteral("置き換える(&R)"), QMessageBox::Warning); // other.txt is not the document's
    if (saveAs) {
        answerDialog(m_form->SaveDialog1, other);
        m_form->FileSaveMenuAs->trigger();
    } else {
        m_form->FileSaveMenu->trigger();
    }

    QCOMPARE(boxes.texts, QStringList{QStringLiteral("ストリームへの書き込みエラー.")});
    QCOMPARE(readFile(document), documentBytes);
    // In the Save As row this is the file being replaced; in the Save row it is a bystander.
    QCOMPARE(readFile(other), otherBytes);
    QCOMPARE(entriesOf(folder), (QStringList{QStringLiteral("memo.txt"), QStringLiteral("other.txt")}));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("memo -- Clattern !"));
    // A Save As that took the new name before its write succeeded would show "other" here.
    QCOMPARE(m_form->DocumentName, QStringLiteral("memo"));
    QVERIFY(m_form->MemoText() == larger); // the text is still there to save elsewhere
    QCOMPARE(cuesSince(*m_form, before), QString());
}

void SaveFaultsTest::readOnlyFolderWritableFile()
{
    const QString folder = m_dir->filePath(QStringLiteral("read-only"));
    const QString path = folder + QStringLiteral("/memo.txt");
    QVERIFY(QDir().mkdir(folder));
    // 35 bytes against the 9 of "new\r\ntext": a rewrite in place that did not truncate would
    // leave 26 old bytes behind.
    writeFile(path, "old text, longer than the new one\r\n");
    QVERIFY(setMode(path, 0644));
    QVERIFY(setMode(folder, 0555));
    // Mode 0644 lets only the owner write, so the file has to belong to the user who saves it.
    QVERIFY(AsUnprivileged::own(path));
    QVERIFY(AsUnprivileged::own(folder));

    openThroughDialog(*m_form, path);
    m_form->Memo1->setPlainText(QStringLiteral("new\ntext"));
    ErrorBoxes boxes;
    {
        AsUnprivileged unprivileged; // as root, no folder is read-only
        // Proves the folder really refuses new files, so the save cannot go through a temporary
        // file beside memo.txt.
        QVERIFY(!QFile(folder + QStringLiteral("/new.txt")).open(QIODevice::WriteOnly));
        m_form->FileSaveMenu->trigger();
    }
    QCOMPARE(boxes.texts, QStringList());
    QCOMPARE(readFile(path), QByteArray("new\r\ntext"));
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("memo.txt")});
    QCOMPARE(modeOf(path), mode_t(0644));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("memo -- Clattern !"));
    QVERIFY(setMode(folder, 0755)); // for the clean-up
}

void SaveFaultsTest::symbolicLinkStaysLink()
{
    const QString target = m_dir->filePath(QStringLiteral("target.txt"));
    const QString link = m_dir->filePath(QStringLiteral("link.txt"));
    writeFile(target, "old");
    QVERIFY(QFile::link(target, link));

    openThroughDialog(*m_form, link);
    QCOMPARE(m_form->windowTitle(), QStringLiteral("link -- Clattern !"));
    m_form->Memo1->setPlainText(QStringLiteral("new\n"));
    m_form->FileSaveMenu->trigger();

    // Renaming a new file over the link would leave a regular file here and "old" in target.txt.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(readFile(target), QByteArray("new\r\n"));
    QCOMPARE(entriesOf(m_dir->path()), (QStringList{QStringLiteral("link.txt"), QStringLiteral("target.txt")}));
    QCOMPARE(m_form->windowTitle(), QStringLiteral("link -- Clattern !"));
}

void SaveFaultsTest::permissionsKept()
{
    const QString path = m_dir->filePath(QStringLiteral("private.txt"));
    writeFile(path, "old");
    // Differs from the 0644 a newly created file gets under the common umask 022, so a replacement
    // that lost the mode would show.
    QVERIFY(setMode(path, 0640));

    openThroughDialog(*m_form, path);
    m_form->Memo1->setPlainText(QStringLiteral("new"));
    m_form->FileSaveMenu->trigger();

    QCOMPARE(readFile(path), QByteArray("new"));
    QCOMPARE(modeOf(path), mode_t(0640));
    QCOMPARE(entriesOf(m_dir->path()), QStringList{QStringLiteral("private.txt")});
}

QTEST_MAIN(SaveFaultsTest)
#include "tst_savefaults.moc"
