#pragma once

#include <QSize>

class QScreen;

// The size a new overlapping window gets from the window system where the
// program comes from: three quarters of the screen's available width and height.
// Linux window managers leave the size to the program, and the main window's
// own size hint would be tiny.
QSize NewWindowSize(const QScreen *screen);
