/*
 * Keeps a window on top through Qt's window flag; null gives false.
 */
#include "keep_above.h"

#include <QWindow>

namespace quillmere {

bool setKeepAbove(QWindow *window, bool on)
{
    if (!window) return false;
    window->setFlag(Qt::WindowStaysOnTopHint, on);
    return true;
}

} // namespace quillmere
