"""What the D-Bus mocks of the window tests share: their JSON lines on standard output, D-Bus values as JSON,
and serving one object under a bus name on the session bus until they are ended."""

import json

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


def log(event, **fields):
    print(json.dumps({"event": event, **fields}), flush=True)


def plain(value):
    """D-Bus values as JSON."""
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    return value


def serve(name, make_object, **ready_fields):
    """Owns `name` with the object `make_object(bus)` makes, prints {"event": "ready"} and runs the main loop."""
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    served = make_object(bus)
    owned = dbus.service.BusName(name, bus)
    log("ready", **ready_fields)
    try:
        GLib.MainLoop().run()
    finally:
        del owned, served
