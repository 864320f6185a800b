/*
 * Shows a message and a progress bar in the status bar and, from show() to hide(), filters the
 * whole application's events so that Escape calls m_stop. The bar is made by the first show() and
 * reused after it. setMaximum() and setValue() use it unchecked, so show() must come first; hide()
 * may come without it.
 */
#include "StatusProgress.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QStatusBar>

StatusProgress::StatusProgress(QStatusBar *bar, std::function<void()> stop, QObject *parent)
    : QObject(parent)
    , m_statusBar(bar)
    , m_stop(std::move(stop))
{
}

void StatusProgress::show(const QString &message, int maximum)
{
    if (!m_bar) {
        m_bar = new QProgressBar;
        m_bar->setTextVisible(false);
        m_bar->setMaximumWidth(m_statusBar->fontMetrics().averageCharWidth() * 24);
        m_statusBar->insertPermanentWidget(0, m_bar);
    }
    setMaximum(maximum);
    m_bar->show();
    m_statusBar->showMessage(message);
    // Qt moves a filter already installed rather than adding a second, so one hide() ends several
    // show() calls.
    qApp->installEventFilter(this);
}

void StatusProgress::setMaximum(int maximum)
{
    m_bar->setRange(0, maximum);
    m_bar->setValue(0);
}

void StatusProgress::setValue(int value)
{
    m_bar->setValue(value);
}

void StatusProgress::hide(const QString &message)
{
    qApp->removeEventFilter(this);
    if (m_bar)
        m_bar->hide();
    if (message.isEmpty())
        m_statusBar->clearMessage();
    else
        m_statusBar->showMessage(message);
}

bool StatusProgress::eventFilter(QObject *watched, QEvent *event)
{
    // One stroke can arrive as ShortcutOverride and then KeyPress: both are swallowed, but only
    // the KeyPress stops the work, so it is not stopped twice.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (event->type() == QEvent::KeyPress)
            m_stop();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
