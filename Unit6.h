#pragma once

#include "LazyFileDialog.h"
#include "documents/DocumentNames.h"
#include "documents/TextFile.h"
#include "recovery/RecoveryKeeper.h"
#include "sound/CompositionCues.h"
#include "settings/RecentFiles.h"
#include "settings/SoundSettings.h"
#include "settings/ViewSettings.h"
#include "sound/CueClips.h"
#include "sound/SoundDevice.h"
#include "soundpacks/PackPlayer.h"
#include "soundpacks/SoundSetLoader.h"
#include "soundpacks/SoundSets.h"
#include "ui_Unit6.h"

#include <QFont>
#include <QMainWindow>
#include <QStringList>

#include <functional>

// The main window: the text area, the sound device with its cue clips, the menus
// and the file dialogs, and one handler for each event.
class DocumentStatus;
class FindReplace;
class TextLoading;

class TForm1 : public QMainWindow, public Ui::TForm1
{
    Q_OBJECT

public:
    // With Opening::Later the sound device opens on a thread of its own once
    // the window has shown, and the start cue waits for it.
    explicit TForm1(SoundDevice::Opening soundOpening = SoundDevice::Opening::AtOnce, QWidget *parent = nullptr);
    ~TForm1() override;

    // The parts that are not in the window's definition, in the order they are built.
    SoundDevice DXSound1;
    LazyFileDialog OpenDialog1;
    LazyFileDialog SaveDialog1;
    CueClips DXWaveList1;

    // The current document: its name (empty, a bare name or a full path, without
    // the ".txt"/".TXT" ending that DocumentEnding keeps) and its file format.
    QString DocumentName;
    QString DocumentEnding;
    TextFormat DocumentFormat;
    // The file the text was read from or last written to, as a full path: Save
    // replaces it without asking, and any other file only when the user says so.
    QString DocumentFile;

    // The copy of unsaved text that survives a crash.
    RecoveryKeeper *Recovery = nullptr;

    // Find, replace and go to a line, with the last search for 次を検索.
    FindReplace *FindReplace1 = nullptr;

    // The status bar's fields.
    DocumentStatus *Status = nullptr;

    // Puts a file's text into the text area; a big file behind a progress bar.
    TextLoading *Loading = nullptr;

    // The program's own guide, README.TXT, by its full path.
    QString HelpGuide;

    bool SoundReady() const { return DXSound1.openedAtStart(); }
    void PlayCue(int index) { DXWaveList1.PlayCue(index); }
    // A key's sound: the chosen set's sound for the physical key (a pack key,
    // soundpacks/KeyCodes.h), or the cue where Clattern's own set is chosen.
    void PlayKeySound(int cue, int packKey);

    // The sets of sounds to choose from, and the chosen one's id ("" for Clattern's own).
    SoundSets SoundSetList = SoundSets::installed();
    QString SoundSetId;
    // Chooses a set; a pack is decoded meanwhile, and the keys play the set
    // before until it is ready. A pack that fails is reported in an error box
    // and the set in use stays.
    void ChooseSoundSet(const QString &id);
    bool IsLoadingSoundSet() const { return m_soundSetLoader.isLoading(); }

    // The text exactly as the text area holds it, lines separated by '\n'.
    QString MemoText() const;

    void FormCreate(const QStringList &parameters);
    void FormClose();
    void Memo1KeyDown(int key, Qt::KeyboardModifiers shift, quint32 nativeScanCode = 0);
    void Memo1MouseDown(Qt::MouseButton button);
    void WMDropFiles(const QString &path);

    // Before unsaved text is discarded: asks whether to save it first. True when
    // the pending action may go on (saved, not to be saved, or nothing unsaved).
    bool MaySaveChanges();
    // Offers the newest copy of unsaved text that a program no longer running left.
    void OfferRecovery();
    // The session is ending: the copy is written before the program agrees.
    void SessionEnding();

signals:
    // The window has closed and its closing cue has played out: the program may end.
    void closed();

public slots:
    void FileNewMenuClick();
    void FileOpenMenuClick();
    void FileSaveMenuClick();
    void FileSaveMenuAsClick();
    void SaveAs();
    void EndMenuClick();
    void Undo1Click();
    void CutMenuClick();
    void CopyMenuClick();
    void PasteMenuClick();
    void DeleteMenuClick();
    void A1Click();
    void FindMenuClick();
    void FindNextMenuClick();
    void FindPreviousMenuClick();
    void ReplaceMenuClick();
    void GoToMenuClick();
    void N5Click();
    void H1Click();
    void About1Click();
    void SoundOnMenuClick();
    void VolumeMenuClick();
    void StatusBarMenuClick();
    void FontMenuClick();
    void ZoomInMenuClick();
    void ZoomOutMenuClick();
    void ZoomResetMenuClick();
    void RecentFileClick(const QString &path);
    void ClearRecentMenuClick();
    void SoundSetMenuShow();
    void PackAddMenuClick();
    void SoundFolderMenuClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void bindMenus();
    void applySoundSettings();
    void applyWindowFont();
    QFont memoFont() const;
    void applyMemoFont();
    void applyViewSettings();
    void zoomTo(int percent);
    void showRecentFiles();
    void rememberFile(const QString &path);
    // Reads path into the text area, then runs opened, at once or once a big
    // file is in; a failure ends it with its error box.
    void loadText(const QString &path, std::function<void()> opened);
    void lockCommands(bool locked);
    void writeText(const QString &path);
    // Asks before target replaces a file that is not the document's own; false
    // when the user would rather not.
    bool mayReplace(const QString &target);
    void openDocumentAt(const QString &path, bool withCue);
    // The command whose shortcut the key press is, if any.
    QAction *shortcutCommand(const QKeyEvent *event) const;
    bool takeFileDrop(QDropEvent *event);
    void showPopupMenu(const QPoint &position);
    void keepRecoveryCopy();
    void openSoundDevice();
    void soundDeviceOpened();
    void markSaved();
    void soundSetLoaded(const SoundSetLoader::Result &result);
    // The document's part of the title; the window shows it with the modified mark.
    void setDocumentTitle(const QString &name);
    void showTitle();
    // The document's details for its recovery copy; the keeper copies the text.
    RecoveryCopy recoveryCopy() const;

    bool m_undoTakesBack = false; // the last edit was an Undo: the next Undo redoes it
    bool m_sessionEnding = false;
    bool m_pressHeld = false; // a mouse press in the text area not yet released
    bool m_startCueWaits = false; // for a sound device still opening
    CompositionCues m_composition; // which input-method events are keys the input method took
    SoundSettings m_soundSettings;
    SoundSetLoader m_soundSetLoader;
    PackPlayer m_packPlayer;
    bool m_soundSetAtStart = false; // the set being loaded is the one of the last run
    QString m_titleName = NewDocumentName();
    ViewSettings m_viewSettings{m_soundSettings.file()};
    RecentFiles m_recentFiles{m_soundSettings.file()};
    std::optional<QFont> m_chosenFont; // the user's, or none for the program's own
    int m_zoomPercent = ViewSettings::DefaultZoom;
    int m_wheelTurn = 0; // of a Ctrl+wheel, towards the next zoom step
};
