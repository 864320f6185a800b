#include "LazyFileDialog.h"

#include <QDir>

LazyFileDialog::LazyFileDialog(QWidget *parent, QFileDialog::AcceptMode mode)
    : m_parent(parent)
    , m_mode(mode)
    , m_directory(QDir::currentPath())
{
}

QFileDialog *LazyFileDialog::get()
{
    if (!m_dialog) {
        m_dialog = new QFileDialog(m_parent);
        m_dialog->setAcceptMode(m_mode);
        m_dialog->setFileMode(QFileDialog::AnyFile); // a typed missing name fails when loading, not here
        m_dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite
                             | QFileDialog::HideNameFilterDetails);
        if (!m_nameFilters.isEmpty())
            m_dialog->setNameFilters(m_nameFilters);
        m_dialog->setDirectory(m_directory);
    }
    return m_dialog;
}

void LazyFileDialog::setDirectory(const QString &folder)
{
    if (m_dialog)
        m_dialog->setDirectory(folder);
    else
        m_directory = folder;
}

void LazyFileDialog::setNameFilters(const QStringList &filters)
{
    if (m_dialog)
        m_dialog->setNameFilters(filters);
    else
        m_nameFilters = filters;
}

QStringList LazyFileDialog::nameFilters() const
{
    return m_dialog ? m_dialog->nameFilters() : m_nameFilters;
}
