#pragma once

#include <optional>
#include <string>

#include <gtk/gtk.h>

namespace quillmere {

// The GL_RENDERER text of the machine's OpenGL as a context on `window` (realised for it) reports it; none when the
// machine has no graphics device (no DRM render node) or no context can be made.
std::optional<std::string> openGlRenderer(GtkWidget *window);

} // namespace quillmere
