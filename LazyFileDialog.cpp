#include "LazyFileDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace {

// The largest size a dialog opens at: most of the screen it opens on.
QSize largestSize(const QFileDialog *dialog)
{
    const QWidget *parent = dialog->parentWidget();
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableSize() * 0.9 : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// Qt's dialog sets its detail view's size, type and date columns to widths
// made for English, which cut the Japanese ones, and opens too narrow for all
// of them beside the names. Each folder listed widens those columns to their
// contents (the user may still drag them), and the dialog as far as they need,
// within the screen; it opens wide enough for them at 96 dpi, in proportion on
// other screens.
void widenForColumns(QFileDialog *dialog)
{
    const auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!details || !details->isVisible())
        return; // laid out only once shown
    const int overflow = details->header()->length() - details->viewport()->width();
    if (overflow > 0)
        dialog->resize(std::min(dialog->width() + overflow, largestSize(dialog).width()), dialog->height());
}

void fitDetailColumns(QFileDialog *dialog)
{
    auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (auto *files = details ? qobject_cast<QFileSystemModel *>(details->model()) : nullptr) {
        QObject::connect(files, &QFileSystemModel::directoryLoaded, details, [dialog, details] {
            for (int column = 1; column < details->header()->count(); ++column)
                details->resizeColumnToContents(column);
            widenForColumns(dialog);
        });
    }
    const double scale = dialog->logicalDpiX() / 96.0;
    const QSize size = dialog->size().expandedTo(QSize(qRound(800 * scale), qRound(500 * scale)));
    dialog->resize(size.boundedTo(largestSize(dialog)));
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
    // The folder may have been listed before the dialog showed.
    QTimer::singleShot(0, dialog, [dialog] { widenForColumns(dialog); });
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
