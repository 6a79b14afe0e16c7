// The baseline of the start-up benchmark: a bare WebKitGTK view on a blank page in a window of the client's size,
// with the web-engine settings that shape the client's processes: the web-process sandbox, the cache model, a
// data folder, and the hardware-acceleration policy named by QUILLMERE_HARDWARE_ACCELERATION ("never",
// "on-demand", "always"), which the benchmark sets to the client's own decision.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>

namespace {

WebKitHardwareAccelerationPolicy accelerationPolicy()
{
    const char *name = std::getenv("QUILLMERE_HARDWARE_ACCELERATION");
    if (name && std::strcmp(name, "never") == 0) return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    if (name && std::strcmp(name, "always") == 0) return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
}

} // namespace

int main(int argc, char *argv[])
{
    gtk_init(&argc, &argv);
    gchar *dataFolder = g_build_filename(g_get_user_data_dir(), "quillmere-bench-blank", nullptr);
    gchar *cacheFolder = g_build_filename(g_get_user_runtime_dir(), "quillmere-bench-blank", nullptr);
    WebKitWebsiteDataManager *data = webkit_website_data_manager_new("base-data-directory", dataFolder,
                                                                     "base-cache-directory", cacheFolder, nullptr);
    WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(data);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    WebKitSettings *settings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy(settings, accelerationPolicy());

    GtkWidget *view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1600, 900);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
    gtk_window_maximize(GTK_WINDOW(window));
    gtk_widget_show_all(window);
    gtk_main();

    g_object_unref(settings);
    g_object_unref(context);
    g_object_unref(data);
    g_free(cacheFolder);
    g_free(dataFolder);
    return 0;
}
