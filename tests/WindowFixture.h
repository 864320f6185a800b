#pragma once

#include "TestFiles.h"
#include "TextLoading.h"
#include "Unit6.h"
#include "editing/WordJoiners.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <QMimeData>
#include <array>
#include <functional>
#include <memory>

// Drives the real main window: answers its file dialogs and error boxes, and
// counts the cues it plays.
namespace WindowFixture {

using CueCounts = std::array<int, CueCount>;

using TestFiles::readFile;
using TestFiles::writeFile;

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

// Answers the file dialog when it next shows within a few seconds (a question
// may come first) with path, or cancels it for an empty path.
inline void answerDialog(QFileDialog *dialog, const QString &path)
{
    auto *watch = new QTimer(dialog);
    const QDeadlineTimer giveUp(10000);
    QObject::connect(watch, &QTimer::timeout, dialog, [dialog, path, watch, giveUp] {
        if (giveUp.hasExpired()) {
            watch->deleteLater();
            return;
        }
        if (!dialog->isVisible() || QApplication::activeModalWidget() != dialog)
            return;
        watch->stop();
        watch->deleteLater();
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
    watch->start(10);
}

// Opens path through the File menu's Open command and its dialog.
inline void openThroughDialog(TForm1 &form, const QString &path)
{
    answerDialog(form.OpenDialog1, path);
    form.FileOpenMenu->trigger();
}

// Waits while a big file comes into the text area.
inline void waitForLoad(const TForm1 &form)
{
    QTRY_VERIFY_WITH_TIMEOUT(!form.Loading->isBusy(), 30000);
}

// A main window started as the program starts it, without a command-line file.
inline std::unique_ptr<TForm1> startedWindow()
{
    auto form = std::make_unique<TForm1>();
    form->FormCreate({});
    form->show();
    return form;
}

// Drops urls on target as the desktop's drag and drop does.
inline void dropUrls(const QList<QUrl> &urls, QWidget *target)
{
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
}

// Watches for message boxes with one icon while it lives, keeping their texts.
class MessageBoxes : public QObject
{
public:
    MessageBoxes(QMessageBox::Icon icon, std::function<void(QMessageBox *)> answer)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, icon, answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box && box->icon() == icon && box->isVisible()) {
                shown << box->text();
                texts << box->text().remove(QChar(WordJoiner));
                captions << box->windowTitle();
                answer(box);
            }
        });
        m_timer.start(10);
    }
    QStringList texts; // as read: without the word joiners that keep words whole
    QStringList shown; // as laid out
    QStringList captions;

private:
    QTimer m_timer;
};

// Closes every error box that comes up while it lives.
class ErrorBoxes : public MessageBoxes
{
public:
    ErrorBoxes()
        : MessageBoxes(QMessageBox::Critical, [](QMessageBox *box) { box->accept(); })
    {
    }
};

// Answers every question (or warning) that comes up while it lives with the
// button of that caption, or with Escape for an empty one.
class Questions : public MessageBoxes
{
public:
    explicit Questions(const QString &button, QMessageBox::Icon icon = QMessageBox::Question)
        : MessageBoxes(icon, [button](QMessageBox *box) { answer(box, button); })
    {
    }

    static void answer(QMessageBox *box, const QString &button)
    {
        if (button.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton *choice : box->buttons())
            if (choice->text() == button) {
                choice->click();
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no button %1 in the question").arg(button)));
    }
};

} // namespace WindowFixture
