#!/usr/bin/python3
"""A stand-in for the desktop portal's GlobalShortcuts on a private session bus, for portal_hotkeys_test.mjs.

    mock_portal.py MODE      MODE: "serve", "refuse" (CreateSession answered with response 2) or
                             "bad-types" (a CreateSession response whose session_handle is an integer)

Every call is written to standard output as one JSON line. The test drives the signals through the
interface org.quillmere.MockPortal: Activate(s id) sends Activated then Deactivated for our session,
ActivateWithBadTypes() sends an Activated signal whose arguments have other types.
"""

import sys
import time

import dbus
import dbus.lowlevel
import dbus.service
from gi.repository import GLib

from mock_bus import log, plain, serve

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
CONTROL = "org.quillmere.MockPortal"

MODE = sys.argv[1]


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass


class Portal(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.session = None
        self.requests = []

    @staticmethod
    def _sender_part(sender):
        return sender[1:].replace(".", "_")

    def _respond(self, sender, token, code, results):
        """Answers through a Request object at the documented path, after the method's own reply."""
        path = f"{PATH}/request/{self._sender_part(sender)}/{token}"
        request = Request(self.bus, path)
        self.requests.append(request)

        def send():
            request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
            return False

        GLib.timeout_add(50, send)
        return dbus.ObjectPath(path)

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        log("Get", interface=str(interface), property=str(prop))
        if interface == SHORTCUTS and prop == "version":
            return dbus.UInt32(1, variant_level=1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        log("CreateSession", options=plain(options))
        if MODE == "refuse":
            return self._respond(sender, options["handle_token"], 2, {})
        if MODE == "bad-types":
            return self._respond(sender, options["handle_token"], 0, {"session_handle": dbus.Int32(5)})
        self.session = f"{PATH}/session/{self._sender_part(sender)}/{options['session_handle_token']}"
        return self._respond(sender, options["handle_token"], 0, {"session_handle": self.session})

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        log("BindShortcuts", session=str(session), shortcuts=plain(shortcuts), parent_window=str(parent_window))
        bound = dbus.Array(
            [
                dbus.Struct(
                    (
                        shortcut_id,
                        dbus.Dictionary(
                            {
                                "description": shortcut_options["description"],
                                "trigger_description": shortcut_options.get("preferred_trigger", ""),
                            },
                            signature="sv",
                        ),
                    )
                )
                for shortcut_id, shortcut_options in shortcuts
            ],
            signature="(sa{sv})",
        )
        return self._respond(sender, options["handle_token"], 0, {"shortcuts": bound})

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.method(CONTROL, in_signature="s")
    def Activate(self, shortcut_id):
        log("Activate", id=str(shortcut_id))
        now = dbus.UInt64(int(time.time() * 1000))
        empty = dbus.Dictionary({}, signature="sv")
        self.Activated(dbus.ObjectPath(self.session), shortcut_id, now, empty)
        self.Deactivated(dbus.ObjectPath(self.session), shortcut_id, now, empty)

    @dbus.service.method(CONTROL)
    def ActivateWithBadTypes(self):
        log("ActivateWithBadTypes")
        signal = dbus.lowlevel.SignalMessage(PATH, SHORTCUTS, "Activated")
        signal.append(str(self.session), "ctrl+shift+k", signature="ss")
        self.bus.send_message(signal)


if __name__ == "__main__":
    serve(NAME, Portal, mode=MODE)
