/*
 * Checks wanted font families in order against the installed ones, ignoring case.
 */
#include "FontFamilies.h"

#include <QFontDatabase>

QStringList InstalledFamilyOf(const QStringList &families)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : families)
        if (installed.contains(family, Qt::CaseInsensitive))
            return {family};
    // An empty list comes back empty.
    return families;
}
