/*
 * Finds the address of a session bus that is already there, first from the environment and then
 * from the socket in the runtime folder, and opens a blocking connection to it.
 */
#include "desktop/session_bus.h"

#include <cstdlib>

namespace quillmere {

SessionBus connectToSessionBus()
{
    SessionBus bus;
    std::string address;
    const char *named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (named && *named) {
        address = named;
    } else if (runtime && *runtime && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS)) {
        // Characters such as commas and semicolons separate parts of a D-Bus address, so a path
        // holding one must be escaped.
        gchar *escaped = g_dbus_address_escape_value((std::string(runtime) + "/bus").c_str());
        address = std::string("unix:path=") + escaped;
        g_free(escaped);
    } else {
        bus.error = "DBUS_SESSION_BUS_ADDRESS is not set and there is no $XDG_RUNTIME_DIR/bus";
        return bus;
    }
    // Set before connecting, so a bus that cannot be reached still counts as found.
    bus.found = true;
    GErrorPtr error;
    bus.connection.reset(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error.out()));
    if (!bus.connection) bus.error = messageOf(error);
    return bus;
}

} // namespace quillmere
