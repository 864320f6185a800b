#pragma once

#include <QFileDialog>
#include <QStringList>

// One of the program's file dialogs (Qt's own, not the system's), built the
// first time it is used rather than with the window: building one reads its
// folder and the types of the files in it, which would hold up the window's
// first showing. The folder and the filters given before then are kept for it,
// and it starts in the folder that was current when the window was built, as a
// dialog built then would.
class LazyFileDialog
{
public:
    LazyFileDialog(QWidget *parent, QFileDialog::AcceptMode mode);

    QFileDialog *get();
    QFileDialog *operator->() { return get(); }
    operator QFileDialog *() { return get(); }
    bool isBuilt() const { return m_dialog != nullptr; }

    // These leave an unbuilt dialog unbuilt.
    void setDirectory(const QString &folder);
    void setNameFilters(const QStringList &filters);
    QStringList nameFilters() const;

private:
    QWidget *m_parent;
    QFileDialog::AcceptMode m_mode;
    QString m_directory;
    QStringList m_nameFilters;
    QFileDialog *m_dialog = nullptr; // owned by m_parent
};
