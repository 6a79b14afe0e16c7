#pragma once

#include "desktop/glib_handles.h"

#include <string>

namespace quillmere {

// A connection of our own to the session bus that is named (DBUS_SESSION_BUS_ADDRESS) or at its standard place
// ($XDG_RUNTIME_DIR/bus). No bus is ever started on the way, as D-Bus's X11 autolaunch would. Signals and call
// replies of the connection are delivered on the main context that is the thread's default when they are asked
// for: the GLib default main context for the shell.
struct SessionBus {
    GObjectPtr<GDBusConnection> connection; // none when there is no bus or it cannot be reached
    bool found = false;                     // a bus was named or is at its standard place
    std::string error;                      // why there is no connection
};
SessionBus connectToSessionBus();

} // namespace quillmere
