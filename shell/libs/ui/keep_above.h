#pragma once

class QWindow;

namespace quillmere {

// Asks the window system to keep the window above all others, or to stop doing so, without re-creating it.
// One source per platform; false when it cannot be asked.
bool setKeepAbove(QWindow *window, bool on);

} // namespace quillmere
