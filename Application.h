#pragma once

#include "Failure.h"

#include <QApplication>
#include <QMessageBox>
#include <QTranslator>
#include <exception>
#include <utility>

// The application's title: the program file's name cut at its first ".",
// first letter upper case, the rest lower case ("clattern" gives "Clattern").
QString ApplicationTitleFor(const QString &programFileName);

// The error box's text: a message whose last character sorts above "." gets a
// full stop; one ending in ".", ")", "!", a space or a line break stays as it is.
QString ErrorBoxText(const QString &message);

// The application's title, from the running program file's name.
QString ApplicationTitle();

// The application's error box: stop icon, one OK button, modal to the application.
// Its text, and a question's, wrap between words only (editing/WordJoiners.h).
void ShowErrorBox(const QString &message);

// A question in a modal box with the application's title and the icon (the
// question mark unless told). Returns the index of the button chosen; Escape or
// closing the box chooses escapeButton.
int AskQuestion(const QString &text, const QStringList &buttons, int defaultButton, int escapeButton,
                QMessageBox::Icon icon = QMessageBox::Question);

// Runs one event handler. A failure ends the handler where it arose and is shown
// in the error box; the event loop goes on.
template<typename Handler>
void RunHandler(Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const Failure &failure) {
        ShowErrorBox(failure.message());
    } catch (const std::exception &error) {
        ShowErrorBox(QString::fromLocal8Bit(error.what()));
    }
}

// Catches what a handler let through, so that no exception ever reaches Qt.
// Qt's own texts (the file dialogs) are in Japanese whatever the locale, like
// the rest of the interface; without Qt's translation files they stay English.
class ClatternApplication : public QApplication
{
public:
    ClatternApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    QTranslator m_qtTranslation;
};
