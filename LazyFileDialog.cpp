#include "LazyFileDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

namespace {

// Qt's dialog sets its detail view's size, type and date columns to widths
// made for English, which cut the Japanese ones, and opens too narrow for all
// of them beside the names. Each folder listed widens those columns to their
// contents (the user may still drag them), in a dialog opened wide enough for
// them at 96 dpi, in proportion on other screens, within the screen.
void fitDetailColumns(QFileDialog *dialog)
{
    auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (auto *files = details ? qobject_cast<QFileSystemModel *>(details->model()) : nullptr) {
        QObject::connect(files, &QFileSystemModel::directoryLoaded, details, [details] {
            for (int column = 1; column < details->header()->count(); ++column)
                details->resizeColumnToContents(column);
        });
    }
    const double scale = dialog->logicalDpiX() / 96.0;
    QSize size = dialog->size().expandedTo(QSize(qRound(800 * scale), qRound(500 * scale)));
    const QWidget *parent = dialog->parentWidget();
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 0.9);
    dialog->resize(size);
}

// The chosen filter as it was given: with its details hidden, the dialog
// gives back only the part it shows, which it does not take to select it again.
QString fullNameFilter(const QFileDialog *dialog)
{
    const QString shown = dialog->selectedNameFilter();
    for (const QString &filter : dialog->nameFilters())
        if (filter == shown || filter.startsWith(shown + QLatin1Char(' ')))
            return filter;
    return shown;
}

} // namespace

LazyFileDialog::LazyFileDialog(QWidget *parent, QFileDialog::AcceptMode mode)
    : m_parent(parent)
    , m_mode(mode)
    , m_directory(QDir::currentPath())
{
}

// A dialog still here belongs to the parent, which deletes it.
LazyFileDialog::~LazyFileDialog() = default;

QFileDialog *LazyFileDialog::get()
{
    if (!m_dialog) {
        m_dialog = new QFileDialog(m_parent);
        m_dialog->setAcceptMode(m_mode);
        m_dialog->setFileMode(QFileDialog::AnyFile); // a typed missing name fails when loading, not here
        // The program asks before replacing a file itself, about the name it
        // really writes (with ".TXT" added).
        m_dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite
                             | QFileDialog::HideNameFilterDetails);
        if (!m_nameFilters.isEmpty())
            m_dialog->setNameFilters(m_nameFilters);
        if (!m_nameFilter.isEmpty())
            m_dialog->selectNameFilter(m_nameFilter);
        m_dialog->setDirectory(m_directory);
        fitDetailColumns(m_dialog);
    }
    return m_dialog;
}

std::optional<QString> LazyFileDialog::choose(const QString &file)
{
    QFileDialog *dialog = get();
    if (!file.isEmpty())
        dialog->selectFile(dialog->directory().filePath(file));
    else if (!m_file.isEmpty())
        dialog->selectFile(m_file);
    const bool accepted = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    std::optional<QString> chosen;
    if (accepted) {
        chosen = dialog->selectedFiles().constFirst();
        m_file = *chosen;
        m_nameFilter = fullNameFilter(dialog);
    }
    m_directory = dialog->directory().absolutePath();
    // Gone before the next key is typed, and its completion with it.
    m_dialog = nullptr;
    delete dialog;
    if (chosen)
        QDir::setCurrent(QFileInfo(*chosen).absolutePath());
    return chosen;
}

void LazyFileDialog::setDirectory(const QString &folder)
{
    m_directory = folder;
    if (m_dialog)
        m_dialog->setDirectory(folder);
}

void LazyFileDialog::setNameFilters(const QStringList &filters)
{
    m_nameFilters = filters;
    if (m_dialog)
        m_dialog->setNameFilters(filters);
}

QStringList LazyFileDialog::nameFilters() const
{
    return m_nameFilters;
}
