#pragma once

#include "LazyFileDialog.h"
#include "documents/TextFile.h"
#include "sound/CueClips.h"
#include "sound/SoundDevice.h"
#include "ui_Unit6.h"

#include <QMainWindow>
#include <QStringList>

// The main window: the text area, the sound device with its cue clips, the menus
// and the file dialogs, and one handler for each event.
class TForm1 : public QMainWindow, public Ui::TForm1
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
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

    // The plain-text viewer that Help starts on README.TXT.
    QString HelpViewer;

    bool SoundReady() const { return DXSound1.isOpen(); }
    void PlayCue(int index) { DXWaveList1.PlayCue(index); }

    // The text exactly as the text area holds it, lines separated by '\n'.
    QString MemoText() const;

    void FormCreate(const QStringList &parameters);
    void FormClose();
    void Memo1KeyDown(int key, Qt::KeyboardModifiers shift);
    void Memo1MouseDown(Qt::MouseButton button);
    void WMDropFiles(const QString &path);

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
    void N5Click();
    void H1Click();
    void About1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void bindMenus();
    void applyFonts();
    void loadText(const QString &path);
    void writeText(const QString &path);
    void openDocumentAt(const QString &path);
    bool isMenuShortcut(const QKeyEvent *event) const;
    bool takeFileDrop(QDropEvent *event);
    void showPopupMenu(const QPoint &position);

    bool m_undoTakesBack = false; // the last edit was an Undo: the next Undo redoes it
    bool m_sessionEnding = false;
    QString m_preedit;
};
