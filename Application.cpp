#include "Application.h"

#include "editing/WordJoiners.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>

#ifdef __GLIBC__
#include <malloc.h>
#endif

QString ApplicationTitleFor(const QString &programFileName)
{
    QString title = programFileName.section(QLatin1Char('.'), 0, 0).toLower();
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    return title;
}

QString ErrorBoxText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString ApplicationTitle()
{
    // Not set as the display name: X11 would append that to every window's title.
    return ApplicationTitleFor(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

void ShowErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), WithWordJoiners(ErrorBoxText(message)),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

int AskQuestion(const QString &text, const QStringList &buttons, int defaultButton, int escapeButton,
                QMessageBox::Icon icon)
{
    QMessageBox box(icon, ApplicationTitle(), WithWordJoiners(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // One role for all keeps the buttons in the order given, whatever the
    // desktop's button layout.
    QList<QAbstractButton *> added;
    for (const QString &caption : buttons)
        added << box.addButton(caption, QMessageBox::ActionRole);
    box.setDefaultButton(static_cast<QPushButton *>(added.value(defaultButton)));
    box.setEscapeButton(added.value(escapeButton));
    box.exec();
    const int chosen = int(added.indexOf(box.clickedButton()));
    return chosen < 0 ? escapeButton : chosen;
}

ClatternApplication::ClatternApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
#ifdef __GLIBC__
    // A big document's tables grow by reallocation. Under glibc's sliding
    // threshold they would be copied within the heap, holding up the window
    // for up to a tenth of a second at 100 MB, and stay resident once freed;
    // mapped on their own, they grow in place and go back when freed.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
    setApplicationName(QStringLiteral("clattern"));
    if (m_qtTranslation.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTranslation);
}

bool ClatternApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    RunHandler([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
