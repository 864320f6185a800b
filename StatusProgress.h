#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QProgressBar;
class QStatusBar;

// Work that goes on behind the status bar while the window takes input: a
// message, a progress bar at the bar's left end, and Escape, typed anywhere
// in the program, to stop it (the key does nothing else meanwhile).
class StatusProgress : public QObject
{
public:
    StatusProgress(QStatusBar *bar, std::function<void()> stop, QObject *parent);

    // maximum 0: a busy bar, for work with no measure of its own.
    void show(const QString &message, int maximum);
    void setMaximum(int maximum);
    void setValue(int value);
    // message: what became of the work, or empty for none.
    void hide(const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStatusBar *m_statusBar;
    std::function<void()> m_stop;
    QProgressBar *m_bar = nullptr; // made when first shown
};
