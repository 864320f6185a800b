/*
 * Scales a screen's available area; without a screen the QSize is invalid.
 */
#include "WindowPlacement.h"

#include <QScreen>

QSize NewWindowSize(const QScreen *screen)
{
    if (!screen)
        return {};
    const QSize available = screen->availableGeometry().size();
    return {available.width() * 3 / 4, available.height() * 3 / 4};
}
