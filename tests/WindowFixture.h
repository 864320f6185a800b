#pragma once

#include "Unit6.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <array>
#include <memory>

// Drives the real main window: answers its file dialogs and error boxes, and
// counts the cues it plays.
namespace WindowFixture {

using CueCounts = std::array<int, CueCount>;

inline CueCounts cueCounts(const TForm1 &form)
{
    CueCounts counts{};
    for (int cue = 0; cue < CueCount; ++cue)
        counts[size_t(cue)] = form.DXWaveList1.playCount(cue);
    return counts;
}

// What played since `before`, as one digit per cue played ("" for none). Without
// a sound device nothing plays, so the expectation is "" there.
inline QString cuesSince(const TForm1 &form, const CueCounts &before)
{
    QString played;
    const CueCounts now = cueCounts(form);
    for (int cue = 0; cue < CueCount; ++cue)
        played += QString(now[size_t(cue)] - before[size_t(cue)], QChar(u'0' + cue));
    return played;
}

inline QString expected(const TForm1 &form, const QString &cues)
{
    return form.SoundReady() ? cues : QString();
}

// Answers the next file dialog with path (or cancels it, for an empty path).
inline void answerDialog(QFileDialog *dialog, const QString &path)
{
    QTimer::singleShot(0, dialog, [dialog, path] {
        QTRY_VERIFY(dialog->isVisible());
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // selectFile leaves the name field alone while it has the focus, as it
        // does once a dialog has been shown before.
        if (QWidget *focused = dialog->focusWidget())
            focused->clearFocus();
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->done(QDialog::Accepted); // accept() would enter a chosen folder
    });
}

// Opens path through the File menu's Open command and its dialog.
inline void openThroughDialog(TForm1 &form, const QString &path)
{
    answerDialog(form.OpenDialog1, path);
    form.FileOpenMenu->trigger();
}

// A main window started as the program starts it, without a command-line file.
inline std::unique_ptr<TForm1> startedWindow()
{
    auto form = std::make_unique<TForm1>();
    form->FormCreate({});
    form->show();
    return form;
}

// Closes every error box that comes up while it lives, keeping their texts.
class ErrorBoxes : public QObject
{
public:
    ErrorBoxes()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->accept();
            }
        });
        m_timer.start(10);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

} // namespace WindowFixture
