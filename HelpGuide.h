#pragma once

#include <QString>

// The program's own guide, README.TXT, shown by Help in the system's plain-text
// viewer.

// Beside the program file: libexec/clattern/ once installed, the build folder
// before. Never the current folder, which follows the file dialogs and may
// hold some other README.TXT.
QString ProgramGuidePath();

// Starts the viewer on guide and returns without waiting for it. The viewer is
// xdg-open as found on PATH (Notepad from the system's folder on Windows).
// Throws Failure, naming the guide, when it is missing or no viewer starts.
// A viewer that starts but then fails (xdg-open finding no program for plain
// text) is reported in the error box once it has ended; Notepad is left to
// itself.
void ShowGuide(const QString &guide);
