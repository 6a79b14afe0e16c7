#!/usr/bin/python3
"""A minimal StatusNotifierWatcher with a host on a private session bus, for tray_sni_test.mjs.

    mock_sni_watcher.py

It owns org.kde.StatusNotifierWatcher, says a host is registered, and writes every registration to standard
output as one JSON line. An item registers by bus name (its object is then /StatusNotifierItem) or by object
path on its own connection; either way it is named "<bus name><object path>", as KDE's watcher names it. The test
acts as the host would through the interface org.quillmere.MockWatcher: Item(s item) returns the item's
properties, Activate(s item) and SecondaryActivate(s item) ask for its primary and secondary (middle-click)
actions, Menu(s item) returns the entries of its com.canonical.dbusmenu menu, and Click(s item, i id) clicks one
of them. The answers are JSON strings.
"""

import json
import time

import dbus
import dbus.service

from mock_bus import log, plain, serve

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
ITEM_PATH = "/StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL = "org.quillmere.MockWatcher"
PROPERTY_TYPES = {"RegisteredStatusNotifierItems": "as", "IsStatusNotifierHostRegistered": "b", "ProtocolVersion": "i"}


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.items = []

    def _properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(
        dbus.INTROSPECTABLE_IFACE,
        out_signature="s",
        path_keyword="object_path",
        connection_keyword="connection",
    )
    def Introspect(self, object_path, connection):
        """dbus-python's description with the properties added: a client may read a property only when it is described."""
        described = "".join(
            f'<property name="{name}" type="{signature}" access="read"/>' for name, signature in PROPERTY_TYPES.items()
        )
        xml = super().Introspect(object_path, connection)
        opening = f'<interface name="{NAME}">'
        return xml.replace(opening, opening + described)

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        log("Get", interface=str(interface), property=str(prop))
        return self._properties()[str(prop)]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._properties()

    @dbus.service.method(NAME, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        item = f"{sender}{service}" if str(service).startswith("/") else f"{service}{ITEM_PATH}"
        log("RegisterStatusNotifierItem", service=str(service), sender=str(sender), item=item)
        self.items.append(item)
        self.StatusNotifierItemRegistered(item)

    @dbus.service.method(NAME, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        log("RegisterStatusNotifierHost", service=str(service))

    @dbus.service.signal(NAME, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    def _item(self, item):
        name, _, path = str(item).partition("/")
        return self.bus.get_object(name, "/" + path, introspect=False)

    def _menu(self, item):
        path = self._item(item).Get(ITEM, "Menu", dbus_interface=PROPERTIES)
        return self.bus.get_object(str(item).partition("/")[0], path, introspect=False)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="s")
    def Item(self, service):
        return json.dumps(plain(self._item(service).GetAll(ITEM, dbus_interface=PROPERTIES)))

    @dbus.service.method(CONTROL, in_signature="s")
    def Activate(self, service):
        self._item(service).Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface=ITEM)

    @dbus.service.method(CONTROL, in_signature="s")
    def SecondaryActivate(self, service):
        self._item(service).SecondaryActivate(dbus.Int32(0), dbus.Int32(0), dbus_interface=ITEM)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="s")
    def Menu(self, service):
        """The top-level entries: id and every property the menu gives (absent ones have their defaults)."""
        _revision, layout = self._menu(service).GetLayout(
            dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"), dbus_interface=MENU
        )
        _root_id, _root_properties, children = layout
        return json.dumps([{"id": int(child[0]), **plain(child[1])} for child in children])

    @dbus.service.method(CONTROL, in_signature="si")
    def Click(self, service, entry):
        self._menu(service).Event(
            dbus.Int32(entry),
            "clicked",
            dbus.Int32(0, variant_level=1),
            dbus.UInt32(int(time.time())),
            dbus_interface=MENU,
            ignore_reply=True,  # "Exit" ends the client before it could answer
        )


if __name__ == "__main__":
    serve(NAME, Watcher)
