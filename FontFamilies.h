#pragma once

#include <QStringList>

// Of a font's families in the order they are wanted, the first one installed
// here, alone; all of them where none is. A font that names one installed
// family is found at once, while a missing first family, and the families
// after the one found, each send Qt to fontconfig for a sorted list of every
// font (some milliseconds, at start-up, for each of the window's fonts).
QStringList InstalledFamilyOf(const QStringList &families);
