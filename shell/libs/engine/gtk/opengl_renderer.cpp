#include "engine/gtk/opengl_renderer.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <system_error>

namespace quillmere {

namespace {

// Without a render node there is no device to accelerate with, and asking OpenGL would only load the software
// rasterizer into this process.
bool hasRenderNode()
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/dev/dri", error))
        if (entry.path().filename().string().starts_with("renderD")) return true;
    return false;
}

} // namespace

std::optional<std::string> openGlRenderer(GtkWidget *window)
{
    if (!hasRenderNode()) return std::nullopt;
    gtk_widget_realize(window);
    GdkWindow *surface = gtk_widget_get_window(window);
    if (!surface) return std::nullopt;
    GdkGLContext *context = gdk_window_create_gl_context(surface, nullptr);
    if (!context) return std::nullopt;
    std::optional<std::string> renderer;
    if (gdk_gl_context_realize(context, nullptr)) {
        gdk_gl_context_make_current(context);
        if (const auto *text = reinterpret_cast<const char *>(glGetString(GL_RENDERER))) renderer = text;
        gdk_gl_context_clear_current();
    }
    g_object_unref(context);
    return renderer;
}

} // namespace quillmere
