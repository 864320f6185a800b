#include "Unit6.h"

#include "About.h"
#include "Application.h"
#include "DocumentStatus.h"
#include "FindReplace.h"
#include "FontFamilies.h"
#include "HelpGuide.h"
#include "TextLoading.h"
#include "VolumeDialog.h"
#include "documents/DocumentNames.h"
#include "sound/KeyCues.h"
#include "soundpacks/KeyCodes.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QStatusBar>
#include <QUrl>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>
#include <optional>
#include <utility>

namespace {

// How long the program stays after the closing cue starts: nearly the cue's length.
constexpr int ClosingCueHold = 1050; // ms

// The text filter shows as "テキストファイル(*.TXT)" but matches .txt in any case,
// since this file system tells the cases apart.
const QStringList FileFilters = {
    QStringLiteral("テキストファイル(*.TXT) (*.[Tt][Xx][Tt])"),
    QStringLiteral("全てのファイル(*.*) (*)"),
};

QFont scaledFont(const QStringList &families, int pixelHeightAt96Dpi, int logicalDpi, bool fixedPitch)
{
    QFont font;
    font.setFamilies(InstalledFamilyOf(families));
    font.setPixelSize(qRound(pixelHeightAt96Dpi * logicalDpi / 96.0));
    if (fixedPitch) {
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        // Japanese and Latin text need no shaping in a fixed-pitch font; skipping
        // it takes nearly a third off each key press in a Japanese line.
        font.setStyleStrategy(QFont::PreferNoShaping);
    }
    return font;
}

QString firstLocalFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}

CompositionCues::Event compositionEvent(const QInputMethodEvent &input)
{
    CompositionCues::Event event{input.commitString(), input.replacementStart(), input.replacementLength(),
                                 input.preeditString(), {}};
    for (const QInputMethodEvent::Attribute &attribute : input.attributes())
        event.attributes.append({attribute.type, attribute.start, attribute.length, attribute.value});
    return event;
}

// The shortcuts a key press may stand for, as Qt's own shortcut matching
// takes them: a keypad key as its main-keyboard twin, and a symbol that needs
// Shift ("+" on most layouts) with or without it.
QList<QKeySequence> ShortcutCandidates(QKeyCombination pressed)
{
    QList<QKeySequence> candidates{QKeySequence(pressed)};
    const Qt::KeyboardModifiers plain = pressed.keyboardModifiers() & ~Qt::KeypadModifier;
    candidates << QKeySequence(QKeyCombination(plain, pressed.key()));
    const bool letter = pressed.key() >= Qt::Key_A && pressed.key() <= Qt::Key_Z;
    if (plain.testFlag(Qt::ShiftModifier) && !letter && pressed.key() < Qt::Key_Escape)
        candidates << QKeySequence(QKeyCombination(plain & ~Qt::ShiftModifier, pressed.key()));
    return candidates;
}

} // namespace

TForm1::TForm1(SoundDevice::Opening soundOpening, QWidget *parent)
    : QMainWindow(parent)
    , DXSound1(soundOpening)
    , OpenDialog1(this, QFileDialog::AcceptOpen)
    , SaveDialog1(this, QFileDialog::AcceptSave)
    , DXWaveList1(DXSound1)
{
    applyWindowFont();
    setupUi(this);
    applyMemoFont();
    OpenDialog1.setNameFilters(FileFilters);

    HelpGuide = ProgramGuidePath();

    FindReplace1 = new FindReplace(Memo1, statusBar(), [this](int cue) { PlayCue(cue); }, this);
    Status = new DocumentStatus(statusBar(), Memo1);
    Loading = new TextLoading(Memo1, statusBar(), this);
    connect(Loading, &TextLoading::busyChanged, this, &TForm1::lockCommands);
    applyViewSettings();
    bindMenus();
    Memo1->installEventFilter(this);
    Memo1->viewport()->installEventFilter(this);
    Memo1->setAttribute(Qt::WA_InputMethodEnabled);
    connect(Memo1, &QWidget::customContextMenuRequested, this, &TForm1::showPopupMenu);
    connect(Memo1->document(), &QTextDocument::undoCommandAdded, this, [this] { m_undoTakesBack = false; });
    connect(Memo1->document(), &QTextDocument::modificationChanged, this, &TForm1::showTitle);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TForm1::SessionEnding);

    keepRecoveryCopy();
    setFocusProxy(Memo1);
    Memo1->setFocus();

    applySoundSettings();
    if (!DXSound1.isSettled()) {
        // Opens at the first paint, or after a while should the window not be
        // painted (started minimised).
        QTimer::singleShot(1000, this, &TForm1::openSoundDevice);
    }
}

TForm1::~TForm1() = default;

// A window that has painted is up: the device's opening no longer holds up its
// showing, on any number of processors.
void TForm1::openSoundDevice()
{
    DXSound1.startOpening([this] { QMetaObject::invokeMethod(this, &TForm1::soundDeviceOpened, Qt::QueuedConnection); });
}

void TForm1::soundDeviceOpened()
{
    try {
        DXSound1.settle();
    } catch (const Failure &failure) {
        // As for a failure while the window is built: reported, and the program ends.
        ShowErrorBox(failure.message());
        QCoreApplication::exit(1);
        return;
    }
    DXWaveList1.deviceSettled();
    if (std::exchange(m_startCueWaits, false))
        PlayCue(CueOpen);
}

// While the text has unsaved changes, a copy of it waits in the state folder.
void TForm1::keepRecoveryCopy()
{
    QTextDocument *document = Memo1->document();
    Recovery = new RecoveryKeeper(RecoveryFolder(), document, [this] { return recoveryCopy(); }, this);
    // A file half come in is not the user's text.
    connect(document, &QTextDocument::contentsChanged, Recovery, [this, document] {
        if (document->isModified() && !Loading->isBusy())
            Recovery->textChanged();
    });
    connect(document, &QTextDocument::modificationChanged, Recovery, [this](bool modified) {
        if (Loading->isBusy())
            return;
        if (modified)
            Recovery->textChanged();
        else
            Recovery->discard();
    });
    connect(Recovery, &RecoveryKeeper::writeFailed, this, [](const QString &folder) {
        ShowErrorBox(QStringLiteral("保存していない文章の控えをフォルダ %1 に書き込めません。"
                                    "このあとは控えを取らずに編集を続けます")
                         .arg(QDir::toNativeSeparators(folder)));
    });
}

// Set before the widgets exist, so that they are built with it rather than
// laid out again.
void TForm1::applyWindowFont()
{
    setFont(scaledFont({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("Noto Sans CJK JP"),
                        QStringLiteral("IPAPGothic")},
                       12, logicalDpiY(), false));
}

// The user's font, or the program's own, before the zoom.
QFont TForm1::memoFont() const
{
    if (m_chosenFont)
        return *m_chosenFont;
    return scaledFont({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"), QStringLiteral("Noto Sans Mono CJK JP"),
                       QStringLiteral("IPAGothic")},
                      16, logicalDpiY(), true);
}

void TForm1::applyMemoFont()
{
    QFont font = memoFont();
    const double scale = m_zoomPercent / 100.0;
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * scale)));
    else
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * scale));
    Memo1->setFont(font);
}

// The view choices of the last run, read from the file the sound choices came from.
void TForm1::applyViewSettings()
{
    m_chosenFont = m_viewSettings.font();
    m_zoomPercent = m_viewSettings.zoomPercent();
    if (m_chosenFont || m_zoomPercent != ViewSettings::DefaultZoom)
        applyMemoFont();
    Status->setZoom(m_zoomPercent);
    StatusBarMenu->setChecked(m_viewSettings.statusBarVisible());
    statusBar()->setVisible(StatusBarMenu->isChecked());
    N5->setChecked(m_viewSettings.wrap());
    if (N5->isChecked())
        N5Click();
}

void TForm1::bindMenus()
{
    const auto bind = [this](QAction *item, void (TForm1::*handler)()) {
        connect(item, &QAction::triggered, this, [this, handler] { RunHandler([&] { (this->*handler)(); }); });
    };
    bind(FileNewMenu, &TForm1::FileNewMenuClick);
    bind(FileOpenMenu, &TForm1::FileOpenMenuClick);
    bind(FileSaveMenu, &TForm1::FileSaveMenuClick);
    bind(FileSaveMenuAs, &TForm1::FileSaveMenuAsClick);
    bind(EndMenu, &TForm1::EndMenuClick);
    bind(Undo1, &TForm1::Undo1Click);
    bind(CutMenu, &TForm1::CutMenuClick);
    bind(CopyMenu, &TForm1::CopyMenuClick);
    bind(PasteMenu, &TForm1::PasteMenuClick);
    bind(DeleteMenu, &TForm1::DeleteMenuClick);
    bind(A1, &TForm1::A1Click);
    bind(FindMenu, &TForm1::FindMenuClick);
    bind(FindNextMenu, &TForm1::FindNextMenuClick);
    bind(FindPreviousMenu, &TForm1::FindPreviousMenuClick);
    bind(ReplaceMenu, &TForm1::ReplaceMenuClick);
    bind(GoToMenu, &TForm1::GoToMenuClick);
    bind(N5, &TForm1::N5Click);
    bind(H1, &TForm1::H1Click);
    bind(About1, &TForm1::About1Click);
    bind(Undo2, &TForm1::Undo1Click);
    bind(Cut1, &TForm1::CutMenuClick);
    bind(Copy1, &TForm1::CopyMenuClick);
    bind(Paste1, &TForm1::PasteMenuClick);
    bind(Delete1, &TForm1::DeleteMenuClick);
    bind(SelectAll1, &TForm1::A1Click);
    bind(SoundOnMenu, &TForm1::SoundOnMenuClick);
    bind(VolumeMenu, &TForm1::VolumeMenuClick);
    bind(StatusBarMenu, &TForm1::StatusBarMenuClick);
    bind(FontMenu, &TForm1::FontMenuClick);
    bind(ZoomInMenu, &TForm1::ZoomInMenuClick);
    bind(ZoomOutMenu, &TForm1::ZoomOutMenuClick);
    bind(ZoomResetMenu, &TForm1::ZoomResetMenuClick);
    bind(ClearRecentMenu, &TForm1::ClearRecentMenuClick);
    // "+" needs Shift on most keyboards: Ctrl+= zooms in as well.
    ZoomInMenu->setShortcuts({ZoomInMenu->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(RecentMenu, &QMenu::aboutToShow, this, &TForm1::showRecentFiles);
    bind(PackAddMenu, &TForm1::PackAddMenuClick);
    bind(SoundFolderMenu, &TForm1::SoundFolderMenuClick);
    // Rebuilt as it opens, so that packs dropped into the folder appear.
    connect(SoundSetMenu, &QMenu::aboutToShow, this, &TForm1::SoundSetMenuShow);
    connect(&m_soundSetLoader, &SoundSetLoader::finished, this, &TForm1::soundSetLoaded);
}

// The sound choices of the last run.
void TForm1::applySoundSettings()
{
    SoundOnMenu->setChecked(m_soundSettings.soundOn());
    DXWaveList1.setMuted(!SoundOnMenu->isChecked());
    DXWaveList1.setVolume(m_soundSettings.volumePercent() / 100.0f);
}

// Start-up, once the window is built: the command-line file, the Save dialog's
// filter, dropped files, and the start cue.
void TForm1::FormCreate(const QStringList &parameters)
{
    const QString path = JoinParameters(parameters);
    if (!path.isEmpty()) {
        // A failing file is reported and start-up goes on as for a new document.
        RunHandler([&] { openDocumentAt(QFileInfo(path).absoluteFilePath(), false); });
    }
    SaveDialog1.setNameFilters(OpenDialog1.nameFilters());
    setAcceptDrops(true);
    if (DXSound1.isSettled())
        PlayCue(CueOpen);
    else
        m_startCueWaits = true;
    // The last run's set, decoded on a worker while the start cue plays.
    const QString lastSet = m_soundSettings.soundSet();
    if (!lastSet.isEmpty()) {
        m_soundSetAtStart = true;
        ChooseSoundSet(lastSet);
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (m_sessionEnding) {
        event->accept(); // the copy waits for the next start
        emit closed();
        return;
    }
    Loading->cancel(); // the text of before is the one to keep or save
    bool mayClose = false;
    RunHandler([&] { mayClose = MaySaveChanges(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    FormClose();
    Recovery->discard();
    event->accept();
}

bool TForm1::MaySaveChanges()
{
    if (!Memo1->document()->isModified())
        return true;
    const QString question = QStringLiteral("「%1」への変更を保存しますか?").arg(m_titleName);
    enum { Save, DontSave, Cancel };
    switch (AskQuestion(question,
                        {QStringLiteral("保存する(&S)"), QStringLiteral("保存しない(&N)"), QStringLiteral("キャンセル")},
                        Save, Cancel)) {
    case Save:
        FileSaveMenuClick(); // a failure ends the pending action with its error box
        return !Memo1->document()->isModified();
    case DontSave:
        return true; // the copy goes once the text does: a cancelled Open keeps both
    default:
        return false;
    }
}

void TForm1::SessionEnding()
{
    m_sessionEnding = true;
    Loading->cancel();
    if (Memo1->document()->isModified())
        Recovery->writeNow();
}

RecoveryCopy TForm1::recoveryCopy() const
{
    RecoveryCopy copy;
    // A bare name is relative to the current folder, which the next start won't share.
    copy.documentName = DocumentName.isEmpty() ? QString() : QDir::current().absoluteFilePath(DocumentName);
    copy.documentEnding = DocumentEnding;
    copy.documentFile = DocumentFile;
    copy.titleName = m_titleName;
    copy.format = DocumentFormat;
    copy.savedAt = QDateTime::currentDateTime();
    return copy;
}

void TForm1::OfferRecovery()
{
    std::unique_ptr<OrphanedCopy> orphan = RecoveryFolder().claimNewestOrphan();
    if (!orphan)
        return;
    const RecoveryCopy &copy = orphan->copy();
    const QString offer = QStringLiteral("前回保存されなかった文章があります(%1、%2)。復元しますか?")
                              .arg(copy.titleName, QLocale(QLocale::Japanese).toString(copy.savedAt.toLocalTime(),
                                                                                        QStringLiteral("yyyy/MM/dd HH:mm")));
    enum { Restore, Discard, Later };
    switch (AskQuestion(offer,
                        {QStringLiteral("復元する(&R)"), QStringLiteral("破棄する(&D)"), QStringLiteral("あとで")},
                        Restore, Later)) {
    case Restore:
        Loading->cancel(); // a file still coming in would mix with the copy
        Memo1->setPlainText(copy.text);
        DocumentName = copy.documentName;
        DocumentEnding = copy.documentEnding;
        DocumentFile = copy.documentFile;
        DocumentFormat = copy.format;
        Status->setFormat(DocumentFormat);
        setDocumentTitle(copy.titleName);
        Memo1->document()->setModified(true);
        // This program's own copy holds the text before the old one goes.
        Recovery->writeNow();
        if (Recovery->isKeeping())
            orphan->remove();
        break;
    case Discard:
        orphan->remove();
        break;
    default:
        break; // kept for a later start
    }
}

void TForm1::FormClose()
{
    if (!SoundReady() || DXWaveList1.isMuted()) {
        emit closed();
        return;
    }
    PlayCue(CueClose);
    // The window goes at once: held on screen, it would look frozen. The
    // program then stays until the closing cue, playing on its own thread,
    // has nearly finished sounding. The event loop runs meanwhile: a Wayland
    // compositor takes the window away only once the loop has sent it word.
    hide();
    QTimer::singleShot(ClosingCueHold, this, &TForm1::closed);
}

QString TForm1::MemoText() const
{
    return TextLoading::TextOf(Memo1);
}

void TForm1::loadText(const QString &path, std::function<void()> opened)
{
    Loading->load(path, [this, path, opened = std::move(opened)](const TextFormat &format) {
        DocumentFormat = format;
        DocumentFile = QFileInfo(path).absoluteFilePath();
        Status->setFormat(DocumentFormat);
        rememberFile(DocumentFile);
        markSaved();
        opened();
    });
}

// While a big file comes in, the text is neither edited nor saved half-read.
void TForm1::lockCommands(bool locked)
{
    menuBar()->setEnabled(!locked);
    for (QAction *command : findChildren<QAction *>())
        command->setEnabled(!locked);
    Memo1->setReadOnly(locked);
    // The copy and the title's mark follow the text that stays (that of
    // before, when stopped).
    if (!locked && Memo1->document()->isModified()) {
        Recovery->textChanged();
        showTitle();
    }
}

// The text is the file's now, or was given up: nothing is left unsaved, and
// no copy of it is kept. The document does not always report the change of
// state (clearing it, say), so the copy is dropped here rather than on that.
void TForm1::markSaved()
{
    Memo1->document()->setModified(false);
    Recovery->discard();
}

void TForm1::setDocumentTitle(const QString &name)
{
    m_titleName = name;
    showTitle();
}

// The mark comes and goes with the document's own modified state, which
// Undo clears again on reaching the saved text.
void TForm1::showTitle()
{
    // A file half come in is not an unsaved change.
    setWindowTitle(TitleFor(m_titleName, Memo1->document()->isModified() && !Loading->isBusy()));
}

void TForm1::writeText(const QString &path)
{
    DocumentFormat = SaveTextFile(path, MemoText(), DocumentFormat);
    DocumentFile = QFileInfo(path).absoluteFilePath();
    Status->setFormat(DocumentFormat);
    rememberFile(DocumentFile);
}

// The name written is not always the name typed (Save As adds ".TXT"): the
// question is about the file that would really be replaced.
bool TForm1::mayReplace(const QString &target)
{
    if (!ReplacesAnotherFile(target, DocumentFile))
        return true;
    const QString question = QStringLiteral("%1 は既にあります。置き換えますか?")
                                 .arg(QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath()));
    enum { Replace, Cancel };
    return AskQuestion(question, {QStringLiteral("置き換える(&R)"), QStringLiteral("キャンセル")}, Cancel, Cancel,
                       QMessageBox::Warning)
           == Replace;
}

// A file from the command line or a drop: Save writes back beside it.
void TForm1::openDocumentAt(const QString &path, bool withCue)
{
    loadText(path, [this, path, withCue] {
        OpenDialog1.setDirectory(FolderOf(path));
        SaveDialog1.setDirectory(FolderOf(path));
        setDocumentTitle(BaseNameOf(path));
        DocumentName = StripTxt(path);
        DocumentEnding = TxtEndingOf(path);
        if (withCue)
            PlayCue(CueOpen);
    });
}

void TForm1::WMDropFiles(const QString &path)
{
    if (!MaySaveChanges())
        return;
    openDocumentAt(path, true);
}

void TForm1::FileNewMenuClick()
{
    if (!MaySaveChanges())
        return;
    Memo1->clear();
    markSaved();
    DocumentFormat = {};
    Status->setFormat(DocumentFormat);
    setDocumentTitle(NewDocumentName());
    DocumentName.clear();
    DocumentEnding.clear();
    DocumentFile.clear();
    PlayCue(CueOpen);
}

void TForm1::FileOpenMenuClick()
{
    if (!MaySaveChanges())
        return;
    const std::optional<QString> path = OpenDialog1.choose();
    if (!path)
        return;
    loadText(*path, [this, path = *path] {
        DocumentName = BaseNameOf(path);
        DocumentEnding = TxtEndingOf(FileNameOf(path));
        setDocumentTitle(BaseNameOf(path));
        PlayCue(CueOpen);
    });
}

void TForm1::FileSaveMenuClick()
{
    if (DocumentName.isEmpty()) {
        SaveAs();
        return;
    }
    const QString target = SaveTargetFor(DocumentName, DocumentEnding);
    if (!mayReplace(target))
        return; // still unsaved: an action waiting for the save does not go on
    writeText(target);
    markSaved();
    PlayCue(CueSave);
}

void TForm1::FileSaveMenuAsClick()
{
    SaveAs();
}

void TForm1::SaveAs()
{
    // A new document is offered its name in the current folder, as the notepad offers 無題.txt.
    const std::optional<QString> path = SaveDialog1.choose(
        DocumentName.isEmpty() ? QDir::current().filePath(NewDocumentName() + QStringLiteral(".TXT")) : QString());
    if (!path)
        return;
    const QString target = SaveAsTargetFor(*path);
    if (!mayReplace(target))
        return;
    // Name and title change only once the file is written.
    writeText(target);
    markSaved();
    // The ending is the written file's, so that Save writes that file again.
    DocumentName = BaseNameOf(target);
    DocumentEnding = TxtEndingOf(FileNameOf(target));
    setDocumentTitle(BaseNameOf(target));
    PlayCue(CueSave);
}

void TForm1::EndMenuClick()
{
    close();
}

// One step of undo: an Undo right after an Undo takes it back.
void TForm1::Undo1Click()
{
    if (m_undoTakesBack) {
        Memo1->redo();
        m_undoTakesBack = false;
    } else {
        Memo1->undo();
        m_undoTakesBack = true;
    }
}

void TForm1::CutMenuClick()
{
    Memo1->cut();
    PlayCue(CueErase);
}

void TForm1::CopyMenuClick()
{
    Memo1->copy();
}

void TForm1::PasteMenuClick()
{
    Memo1->pasteClipboard();
    PlayCue(CueKey);
}

void TForm1::DeleteMenuClick()
{
    Memo1->textCursor().removeSelectedText();
    PlayCue(CueErase);
}

void TForm1::A1Click()
{
    Memo1->selectAll();
}

void TForm1::FindMenuClick()
{
    FindReplace1->showFind();
}

void TForm1::FindNextMenuClick()
{
    FindReplace1->findAgain(SearchDirection::Forward);
}

void TForm1::FindPreviousMenuClick()
{
    FindReplace1->findAgain(SearchDirection::Backward);
}

void TForm1::ReplaceMenuClick()
{
    FindReplace1->showReplace();
}

void TForm1::GoToMenuClick()
{
    FindReplace1->showGoTo();
}

// Wrapping follows the check mark: off shows both scroll bars and lets long lines
// run on to the right; on wraps at the right edge with only the vertical bar.
void TForm1::N5Click()
{
    const bool wrap = N5->isChecked();
    Memo1->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    if (wrap != m_viewSettings.wrap())
        m_viewSettings.setWrap(wrap);
}

void TForm1::H1Click()
{
    ShowGuide(HelpGuide);
}

// The About box is built the first time it is asked for: its fonts would
// otherwise hold up the window's first showing.
void TForm1::About1Click()
{
    if (!AboutBox)
        AboutBox = new TAboutBox(this);
    AboutBox->exec();
}

void TForm1::SoundOnMenuClick()
{
    DXWaveList1.setMuted(!SoundOnMenu->isChecked());
    m_soundSettings.setSoundOn(SoundOnMenu->isChecked());
}

// Each new volume is heard at once; キャンセル goes back to the one before.
void TForm1::VolumeMenuClick()
{
    const int before = qRound(DXWaveList1.volume() * 100);
    VolumeDialog dialog(before, this);
    connect(&dialog, &VolumeDialog::volumeChanged, this, [this](int percent) {
        DXWaveList1.setVolume(percent / 100.0f);
        PlayCue(CueKey);
    });
    if (dialog.exec() == QDialog::Accepted)
        m_soundSettings.setVolumePercent(dialog.volumePercent());
    else
        DXWaveList1.setVolume(before / 100.0f);
}

void TForm1::rememberFile(const QString &path)
{
    m_recentFiles.add(path);
}

// Built as the menu opens, from the list as the settings file has it now.
void TForm1::showRecentFiles()
{
    for (QAction *item : RecentMenu->actions()) {
        if (item == N11)
            break;
        RecentMenu->removeAction(item);
        item->deleteLater();
    }
    const QStringList files = m_recentFiles.files();
    N11->setVisible(!files.isEmpty());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &path = files[i];
        QString number = QString::number(i + 1);
        number.insert(number.size() - 1, u'&'); // the last digit is the access key: 1 to 9, then 1&0
        auto *item = new QAction(number + u' ' + QString(FileNameOf(path)).replace(u'&', QLatin1String("&&")), RecentMenu);
        item->setToolTip(QDir::toNativeSeparators(path));
        connect(item, &QAction::triggered, this, [this, path] { RunHandler([&] { RecentFileClick(path); }); });
        RecentMenu->insertAction(N11, item);
    }
}

// As 文章を開く would, with the file already chosen.
void TForm1::RecentFileClick(const QString &path)
{
    if (!MaySaveChanges())
        return;
    if (!QFileInfo(path).isFile()) {
        m_recentFiles.remove(path);
        throw Failure(QStringLiteral("ファイル %1 が見つかりません。最近使ったファイルの一覧から外します")
                          .arg(QDir::toNativeSeparators(path)));
    }
    openDocumentAt(path, true);
}

void TForm1::ClearRecentMenuClick()
{
    m_recentFiles.clear();
}

void TForm1::StatusBarMenuClick()
{
    statusBar()->setVisible(StatusBarMenu->isChecked());
    m_viewSettings.setStatusBarVisible(StatusBarMenu->isChecked());
}

void TForm1::FontMenuClick()
{
    bool chosen = false;
    // Unzoomed: what the dialog gives back is zoomed once more.
    const QFont font = QFontDialog::getFont(&chosen, memoFont(), this, QStringLiteral("フォント"),
                                            QFontDialog::DontUseNativeDialog);
    if (!chosen)
        return;
    m_chosenFont = font;
    m_viewSettings.setFont(font);
    applyMemoFont();
}

void TForm1::zoomTo(int percent)
{
    percent = std::clamp(percent, ViewSettings::MinimumZoom, ViewSettings::MaximumZoom);
    if (percent == m_zoomPercent)
        return;
    m_zoomPercent = percent;
    applyMemoFont();
    Status->setZoom(percent);
    m_viewSettings.setZoomPercent(percent);
}

// In steps of 10 %, as the notepad zooms.
void TForm1::ZoomInMenuClick()
{
    zoomTo(m_zoomPercent + 10);
}

void TForm1::ZoomOutMenuClick()
{
    zoomTo(m_zoomPercent - 10);
}

void TForm1::ZoomResetMenuClick()
{
    zoomTo(ViewSettings::DefaultZoom);
}

void TForm1::Memo1KeyDown(int key, Qt::KeyboardModifiers shift, quint32 nativeScanCode)
{
    if (!SoundReady())
        return;
    const std::optional<Cue> cue = KeyCueFor(key);
    if (!cue || !KeyCueAllowed(shift))
        return;
    PlayKeySound(*cue, PackKeyForNativeScanCode(nativeScanCode));
}

void TForm1::PlayKeySound(int cue, int packKey)
{
    std::optional<PackPlay> play;
    if (!SoundSetId.isEmpty())
        play = m_packPlayer.choose(packKey, DXWaveList1.volume());
    if (play)
        DXWaveList1.PlaySetSound(play->sound, play->take, play->rate, play->gain);
    else
        PlayCue(cue);
}

void TForm1::SoundSetMenuShow()
{
    SoundSetMenu->clear();
    const auto add = [this](const QString &id, QString name) {
        QAction *item = SoundSetMenu->addAction(name.replace(QLatin1Char('&'), QLatin1String("&&")));
        item->setCheckable(true);
        item->setChecked(id == SoundSetId);
        item->setData(id);
        connect(item, &QAction::triggered, this, [this, id] { ChooseSoundSet(id); });
    };
    add(QString(), QStringLiteral("Clattern（標準）"));
    for (const SoundSetEntry &entry : SoundSetList.list())
        add(entry.id, entry.name);
}

void TForm1::ChooseSoundSet(const QString &id)
{
    if (id.isEmpty()) {
        m_soundSetAtStart = false;
        m_soundSetLoader.cancel();
        DXSound1.mixer().releaseUnused();
        DXSound1.mixer().setBank(nullptr);
        m_packPlayer.setKeys({});
        SoundSetId.clear();
        m_soundSettings.setSoundSet({});
        return;
    }
    m_soundSetLoader.load(id, SoundSetList.find(id).folder, DXSound1.mixer().sampleRate());
}

void TForm1::soundSetLoaded(const SoundSetLoader::Result &result)
{
    const bool atStart = std::exchange(m_soundSetAtStart, false);
    if (!result.pack) {
        if (atStart) {
            // No box: it would take the user's first keys.
            m_soundSettings.setSoundSet({});
            const QString why = result.error.message().replace(QLatin1Char('\n'), QLatin1Char(' '));
            statusBar()->showMessage(why + QStringLiteral(" 音の種類を Clattern（標準）に戻しました。"));
        } else {
            ShowErrorBox(result.error.message());
        }
        return;
    }
    DXSound1.mixer().releaseUnused();
    DXSound1.mixer().setBank(std::move(result.pack->bank));
    m_packPlayer.setKeys(result.pack->keys);
    SoundSetId = result.id;
    m_soundSettings.setSoundSet(result.id);
}

void TForm1::PackAddMenuClick()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("パックを追加"), QDir::homePath());
    if (folder.isEmpty())
        return;
    SoundSetEntry added;
    PackError error;
    if (!SoundSetList.addPack(folder, added, error)) {
        ShowErrorBox(error.message());
        return;
    }
    ChooseSoundSet(added.id);
}

void TForm1::SoundFolderMenuClick()
{
    const QString folder = SoundSetList.userFolder();
    if (!QDir().mkpath(folder) || !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        ShowErrorBox(QStringLiteral("サウンド フォルダ %1 を開けません。").arg(QDir::toNativeSeparators(folder)));
}

void TForm1::Memo1MouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        PlayCue(CueMove);
}

// Every command's shortcut goes to its command, never to the text area, which
// would claim the standard ones (Ctrl+A, Ctrl+Z, ...) for itself and sound
// the typing cue for the rest.
QAction *TForm1::shortcutCommand(const QKeyEvent *event) const
{
    const QList<QKeySequence> pressed = ShortcutCandidates(event->keyCombination());
    for (QAction *item : findChildren<QAction *>()) {
        if (!item->isEnabled())
            continue;
        for (const QKeySequence &shortcut : item->shortcuts())
            if (pressed.contains(shortcut))
                return item;
    }
    return nullptr;
}

bool TForm1::takeFileDrop(QDropEvent *event)
{
    const QString path = firstLocalFile(event->mimeData());
    if (path.isEmpty())
        return false;
    event->acceptProposedAction();
    if (Loading->isBusy())
        return true;
    // Open once the drop has finished, not inside the drag-and-drop handling.
    QTimer::singleShot(0, this, [this, path] { RunHandler([&] { WMDropFiles(path); }); });
    return true;
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo1) {
        // A file coming in takes no keys (Escape stops it, wherever typed).
        if (Loading->isBusy()
            && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride
                || event->type() == QEvent::InputMethod))
            return true;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            if (shortcutCommand(static_cast<QKeyEvent *>(event))) {
                event->ignore(); // leave the key to the menu's shortcut
                return true;
            }
            break;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            // A shortcut that Qt's own matching missed (a "+" typed with Shift
            // where the platform offers no other reading of the key) still
            // runs its command rather than typing.
            if (QAction *command = shortcutCommand(key)) {
                command->trigger();
                return true;
            }
            RunHandler([&] {
                Memo1KeyDown(VirtualKeyFor(key->key(), key->modifiers(), key->nativeScanCode(),
                                           key->nativeVirtualKey(), key->text()),
                             key->modifiers(), key->nativeScanCode());
            });
            break;
        }
        case QEvent::InputMethod:
            if (m_composition.takeEvent(compositionEvent(*static_cast<QInputMethodEvent *>(event))) && SoundReady())
                PlayKeySound(CueKey, PackKeyA); // the input method leaves no physical key
            break;
        default:
            break;
        }
    } else if (watched == Memo1->viewport()) {
        switch (event->type()) {
        case QEvent::Paint:
            if (!DXSound1.isSettled())
                QTimer::singleShot(0, this, &TForm1::openSoundDevice); // once this paint is done
            break;
        case QEvent::MouseButtonPress:
            m_pressHeld = true;
            Memo1MouseDown(static_cast<QMouseEvent *>(event)->button());
            break;
        case QEvent::MouseButtonDblClick:
            // Under X11 a double click's second press comes only as this event;
            // QTest and some platforms send a press just before it, already counted.
            if (!m_pressHeld)
                Memo1MouseDown(static_cast<QMouseEvent *>(event)->button());
            m_pressHeld = true;
            break;
        case QEvent::MouseButtonRelease:
            m_pressHeld = false;
            break;
        case QEvent::Wheel: {
            // Ctrl+wheel zooms, a step for each notch.
            const auto *wheel = static_cast<QWheelEvent *>(event);
            if (!wheel->modifiers().testFlag(Qt::ControlModifier))
                break;
            m_wheelTurn += wheel->angleDelta().y();
            const int steps = m_wheelTurn / QWheelEvent::DefaultDeltasPerStep;
            m_wheelTurn -= steps * QWheelEvent::DefaultDeltasPerStep;
            if (steps != 0)
                zoomTo(m_zoomPercent + 10 * steps);
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDropEvent *>(event);
            if (!firstLocalFile(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop:
            if (takeFileDrop(static_cast<QDropEvent *>(event)))
                return true;
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    if (!firstLocalFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    takeFileDrop(event);
}

void TForm1::showPopupMenu(const QPoint &position)
{
    PopupMenu1->popup(Memo1->viewport()->mapToGlobal(position));
}
