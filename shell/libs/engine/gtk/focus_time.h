#pragma once

#include <cstdint>

#include <gtk/gtk.h>

namespace quillmere {

// The time stamp of a request to bring `window` forward: on X11 the server's time, which a window manager that
// prevents focus stealing takes as a fresh request ("now" would count as an old one); elsewhere "now".
std::uint32_t focusRequestTime(GtkWidget *window);

} // namespace quillmere
