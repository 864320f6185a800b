#pragma once

#include <QFileDialog>
#include <QStringList>
#include <optional>

// One of the program's file dialogs (Qt's own, not the system's). A dialog is
// built when it is first asked for rather than with the window: building one
// reads its folder and the types of the files in it, which would hold up the
// window's first showing. Each one serves a single choice and goes once it
// closes: a dialog shown again keeps the name completion of its last use on
// screen, and that takes the next key typed in the text. What a user expects
// to find again (the folder, the filters, the filter and the file chosen last)
// is kept here and given to the next one. The first starts in the folder that
// was current when the window was built, as a dialog built then would.
class LazyFileDialog
{
public:
    LazyFileDialog(QWidget *parent, QFileDialog::AcceptMode mode);
    ~LazyFileDialog();
    LazyFileDialog(const LazyFileDialog &) = delete;
    LazyFileDialog &operator=(const LazyFileDialog &) = delete;

    // The dialog that the next choice shows, built when first asked for.
    QFileDialog *get();
    QFileDialog *operator->() { return get(); }
    operator QFileDialog *() { return get(); }
    bool isBuilt() const { return m_dialog != nullptr; }

    // Shows the dialog at the file and filter chosen last, or with file, when
    // given, proposed instead (a bare name in the dialog's folder). On a
    // confirmed choice the chosen file's folder becomes the current folder:
    // Save resolves bare names there. Nothing for a cancelled dialog, which
    // changes neither.
    std::optional<QString> choose(const QString &file = {});

    // These leave an unbuilt dialog unbuilt.
    void setDirectory(const QString &folder);
    void setNameFilters(const QStringList &filters);
    QStringList nameFilters() const;

private:
    QWidget *m_parent;
    QFileDialog::AcceptMode m_mode;
    QString m_directory;
    QStringList m_nameFilters;
    QString m_nameFilter; // the filter chosen last
    QString m_file;       // the file chosen last, a full path
    QFileDialog *m_dialog = nullptr; // owned by m_parent until it is let go
};
