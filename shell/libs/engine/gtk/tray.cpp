#include "engine/gtk/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <string_view>

namespace quillmere {

namespace {

constexpr const char *indicatorId = "quillmere";
constexpr const char *toolTip = "QuillmereNative";
// Where Ayatana exports the item of `indicatorId`.
constexpr const char *itemPath = "/org/ayatana/NotificationItem/quillmere";

} // namespace

// The indicator type with an X11 fallback of ours: Ayatana's own opens the menu on a left click and knows no
// double click.
struct QuillmereIndicator {
    AppIndicator parent;
};
struct QuillmereIndicatorClass {
    AppIndicatorClass parent;
};
G_DEFINE_TYPE(QuillmereIndicator, quillmere_indicator, APP_INDICATOR_TYPE)

struct Tray::Parts {
    Actions actions;
    GdkPixbuf *icon = nullptr;
    GtkWidget *menu = nullptr;
    AppIndicator *indicator = nullptr;
    GDBusConnection *bus = nullptr;
    GtkStatusIcon *statusIcon = nullptr; // without a session bus
    std::optional<guint32> firstPress;   // of a left double click still to come
    guint activateFilter = 0;
    // Set while the tray exists: a StatusNotifierItem activation arrives on the bus's own thread and is acted on
    // in the main loop, possibly after the tray is gone.
    std::shared_ptr<std::atomic<Parts *>> alive = std::make_shared<std::atomic<Parts *>>(this);
};

namespace {

Tray::Parts *partsOf(AppIndicator *indicator)
{
    return static_cast<Tray::Parts *>(g_object_get_data(G_OBJECT(indicator), "quillmere-tray"));
}

// Presses are paired by ourselves: GDK counts a press right after a double click as a triple click, so a second
// double click soon after the first would never be one.
gboolean onStatusIconButton(GtkStatusIcon *, GdkEventButton *event, gpointer data)
{
    auto *parts = static_cast<Tray::Parts *>(data);
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
        gint doubleClickMs = 400;
        g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &doubleClickMs, nullptr);
        if (parts->firstPress && event->time - *parts->firstPress <= static_cast<guint32>(doubleClickMs)) {
            parts->firstPress.reset();
            parts->actions.activate();
        } else {
            parts->firstPress = event->time;
        }
        return TRUE;
    }
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_SECONDARY) {
        gtk_menu_popup_at_pointer(GTK_MENU(parts->menu), reinterpret_cast<GdkEvent *>(event));
        return TRUE;
    }
    return event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GtkStatusIcon *makeStatusIcon(Tray::Parts *parts)
{
    GtkStatusIcon *icon = gtk_status_icon_new_from_pixbuf(parts->icon);
    gtk_status_icon_set_tooltip_text(icon, toolTip);
    gtk_status_icon_set_title(icon, "Quillmere");
    g_signal_connect(icon, "button-press-event", G_CALLBACK(onStatusIconButton), parts);
    gtk_status_icon_set_visible(icon, TRUE);
    return icon;
}

GtkStatusIcon *fallBack(AppIndicator *indicator)
{
    Tray::Parts *parts = partsOf(indicator);
    return parts ? makeStatusIcon(parts) : nullptr;
}

void dropStatusIcon(AppIndicator *, GtkStatusIcon *icon)
{
    gtk_status_icon_set_visible(icon, FALSE);
    g_object_unref(icon);
}
G_GNUC_END_IGNORE_DEPRECATIONS

// Ayatana's item (0.5.90) has no Activate method, so a host's click would get an error and open the menu. Our
// filter answers the call for our item and toggles the window instead.
GDBusMessage *activateFilter(GDBusConnection *connection, GDBusMessage *message, gboolean incoming, gpointer data)
{
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
        g_strcmp0(g_dbus_message_get_interface(message), "org.kde.StatusNotifierItem") != 0 ||
        g_strcmp0(g_dbus_message_get_member(message), "Activate") != 0 ||
        g_strcmp0(g_dbus_message_get_path(message), itemPath) != 0)
        return message;
    GDBusMessage *reply = g_dbus_message_new_method_reply(message);
    g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
    g_object_unref(message);
    auto *alive = new std::shared_ptr<std::atomic<Tray::Parts *>>(
        *static_cast<std::shared_ptr<std::atomic<Tray::Parts *>> *>(data));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer held) -> gboolean {
            auto &tray = *static_cast<std::shared_ptr<std::atomic<Tray::Parts *>> *>(held);
            if (Tray::Parts *parts = tray->load()) parts->actions.activate();
            return G_SOURCE_REMOVE;
        },
        alive, [](gpointer held) { delete static_cast<std::shared_ptr<std::atomic<Tray::Parts *>> *>(held); });
    return nullptr;
}

GdkPixbuf *pixbufOf(std::string_view png)
{
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GdkPixbuf *pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar *>(png.data()), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf) g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
}

// A StatusNotifierItem names its icon by a file in a theme folder: the icon is written to the user's runtime
// folder once per start.
std::string iconThemeFolder(std::string_view png)
{
    gchar *folder = g_build_filename(g_get_user_runtime_dir(), "quillmere", "icons", nullptr);
    std::string result;
    if (g_mkdir_with_parents(folder, 0700) == 0) {
        gchar *file = g_build_filename(folder, "quillmere.png", nullptr);
        if (g_file_set_contents(file, png.data(), static_cast<gssize>(png.size()), nullptr)) result = folder;
        g_free(file);
    }
    g_free(folder);
    return result;
}

// A bus that is named or at its standard place: without one, Ayatana would try to start one (D-Bus's X11
// autolaunch) and warn, and only the X11 tray can show the icon anyway.
bool hasSessionBus()
{
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
    gchar *socket = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
    const bool found = g_file_test(socket, G_FILE_TEST_EXISTS);
    g_free(socket);
    return found;
}

void onMenuItem(GtkMenuItem *item, gpointer data)
{
    auto *parts = static_cast<Tray::Parts *>(data);
    parts->actions.entry(static_cast<const char *>(g_object_get_data(G_OBJECT(item), "quillmere-entry")));
}

} // namespace

void quillmere_indicator_class_init(QuillmereIndicatorClass *klass)
{
    klass->parent.fallback = fallBack;
    klass->parent.unfallback = dropStatusIcon;
}

void quillmere_indicator_init(QuillmereIndicator *) {}

Tray::Tray(Actions actions, std::string_view iconPng) : parts_(std::make_unique<Parts>())
{
    parts_->actions = std::move(actions);
    parts_->icon = pixbufOf(iconPng);

    parts_->menu = gtk_menu_new();
    g_object_ref_sink(parts_->menu);
    GtkWidget *showHide = nullptr;
    const std::pair<const char *, const char *> entries[] = {{"show_hide", "Show/Hide"}, {"quit", "Exit"}};
    for (const auto &[id, label] : entries) {
        GtkWidget *item = gtk_menu_item_new_with_label(label);
        g_object_set_data(G_OBJECT(item), "quillmere-entry", const_cast<char *>(id));
        g_signal_connect(item, "activate", G_CALLBACK(onMenuItem), parts_.get());
        gtk_menu_shell_append(GTK_MENU_SHELL(parts_->menu), item);
        if (!showHide) showHide = item;
    }
    gtk_widget_show_all(parts_->menu);

    if (!hasSessionBus()) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        parts_->statusIcon = makeStatusIcon(parts_.get());
        G_GNUC_END_IGNORE_DEPRECATIONS
        return;
    }
    const std::string themeFolder = iconThemeFolder(iconPng);
    parts_->indicator = APP_INDICATOR(
        g_object_new(quillmere_indicator_get_type(), "id", indicatorId, "category", "ApplicationStatus", nullptr));
    g_object_set_data(G_OBJECT(parts_->indicator), "quillmere-tray", parts_.get());
    if (!themeFolder.empty()) app_indicator_set_icon_theme_path(parts_->indicator, themeFolder.c_str());
    app_indicator_set_icon_full(parts_->indicator, "quillmere", toolTip);
    app_indicator_set_title(parts_->indicator, "Quillmere");
    app_indicator_set_menu(parts_->indicator, GTK_MENU(parts_->menu));
    // A host's middle click (SecondaryActivate) toggles as well.
    app_indicator_set_secondary_activate_target(parts_->indicator, showHide);
    app_indicator_set_status(parts_->indicator, APP_INDICATOR_STATUS_ACTIVE);

    parts_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (parts_->bus)
        parts_->activateFilter = g_dbus_connection_add_filter(parts_->bus, activateFilter, &parts_->alive, nullptr);
}

Tray::~Tray()
{
    parts_->alive->store(nullptr);
    if (parts_->statusIcon) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        dropStatusIcon(nullptr, parts_->statusIcon);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    if (parts_->bus) {
        g_dbus_connection_remove_filter(parts_->bus, parts_->activateFilter);
        g_object_unref(parts_->bus);
    }
    if (parts_->indicator) {
        app_indicator_set_status(parts_->indicator, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(parts_->indicator);
    }
    g_object_unref(parts_->menu);
    if (parts_->icon) g_object_unref(parts_->icon);
}

} // namespace quillmere
