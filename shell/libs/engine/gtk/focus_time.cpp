/*
 * Takes the stamp from the widget's GdkWindow; a widget not yet realised has none and gets
 * GDK_CURRENT_TIME.
 */
#include "engine/gtk/focus_time.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace quillmere {

std::uint32_t focusRequestTime(GtkWidget *window)
{
    GdkWindow *surface = gtk_widget_get_window(window);
    if (surface && GDK_IS_X11_WINDOW(surface)) return gdk_x11_get_server_time(surface);
    return GDK_CURRENT_TIME;
}

} // namespace quillmere
