#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Stand-ins for the desktop's services on a private session bus, for the end-to-end tests:

  watcher [--wrong-type] [--wrong-type-declared]
                   a StatusNotifierWatcher (org.kde.StatusNotifierWatcher) that items register with;
                   --wrong-type answers IsStatusNotifierHostRegistered as the string "true",
                   --wrong-type-declared also declares it a string in its introspection data
  portal [--kde] [--mute] [--mute-get] [--wrong-type] [--wrong-response]
                   a desktop portal (org.freedesktop.portal.Desktop) with GlobalShortcuts only;
                   --kde answers as Plasma 5.27 does: CreateSession takes the shortcuts from its
                   options and lists them in its reply; --mute never sends a Response;
                   --wrong-type lists the shortcuts as a(isy); --wrong-response sends each
                   Response as (s); --mute-get never answers whether it offers shortcuts

  mute NAME        owns NAME and never answers a call made to it (a stuck daemon)

The first two record what they were asked in a control interface (org.orbilux.Standin: Calls() returns
the calls as JSON); the portal's Emit(signal, shortcut) sends Activated or Deactivated to the
last session made.

  client ...       one call as a test makes it, its answer as JSON on standard output (below)

Run with the Debian interpreter, whose python3-dbus this needs."""

import json
import sys
import time

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

CONTROL = "org.orbilux.Standin"
PROPS = "org.freedesktop.DBus.Properties"


def plain(value):
    """D-Bus values as JSON can hold them."""
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Byte)):
        return int(value)
    return str(value)


class Recorder(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.calls = []

    def record(self, name, sender, *args):
        self.calls.append({"call": name, "sender": str(sender), "args": [plain(a) for a in args]})

    @dbus.service.method(CONTROL, out_signature="s")
    def Calls(self):
        return json.dumps(self.calls)


class Watcher(Recorder):
    IFACE = "org.kde.StatusNotifierWatcher"

    def __init__(self, bus, wrong_type=False, wrong_type_declared=False):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []
        self.host = dbus.String("true") if wrong_type or wrong_type_declared else dbus.Boolean(True)
        if wrong_type_declared:
            self.INTROSPECTION = self.INTROSPECTION.replace(
                '"IsStatusNotifierHostRegistered" type="b"', '"IsStatusNotifierHostRegistered" type="s"')

    @dbus.service.method(IFACE, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        self.record("RegisterStatusNotifierItem", sender, service)
        # An item may name its bus name or only its object path.
        self.items.append(service if not service.startswith("/") else sender + service)
        self.StatusNotifierItemRegistered(self.items[-1])

    @dbus.service.method(IFACE, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierHost(self, service, sender=None):
        self.record("RegisterStatusNotifierHost", sender, service)

    @dbus.service.signal(IFACE, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    # Qt reads the watcher's properties through its introspection data, which dbus-python
    # writes without them.
    INTROSPECTION = f"""<node>
 <interface name="{IFACE}">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
 </interface>
 <interface name="{PROPS}">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
   <arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{{sv}}" direction="out"/></method>
 </interface>
</node>"""

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return self.INTROSPECTION

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": self.host,
                "ProtocolVersion": dbus.Int32(0)}


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass


class MisshapenRequest(dbus.service.Object):
    """A Response that is not (ua{sv})."""
    @dbus.service.signal("org.freedesktop.portal.Request", signature="s")
    def Response(self, text):
        pass


def element(sender):
    return sender[1:].replace(".", "_")


def shortcut_list(shortcuts):
    return dbus.Array([dbus.Struct((sid, dbus.Dictionary(
        {"description": props.get("description", ""),
         "trigger_description": props.get("preferred_trigger", "")}, signature="sv")))
        for sid, props in shortcuts], signature="(sa{sv})")


class Portal(Recorder):
    IFACE = "org.freedesktop.portal.GlobalShortcuts"
    ROOT = "/org/freedesktop/portal/desktop"

    def __init__(self, bus, kde, mute=False, wrong_type=False, wrong_response=False,
                 mute_get=False):
        super().__init__(bus, self.ROOT)
        self.bus = bus
        self.kde = kde
        self.mute = mute
        self.wrong_type = wrong_type
        self.wrong_response = wrong_response
        self.mute_get = mute_get
        # Session token -> shortcuts: kept from run to run, as a desktop keeps them for the
        # program's fixed session token.
        self.bound = {}
        self.session = None
        self.requests = []

    def answer(self, sender, options, results):
        path = f"{self.ROOT}/request/{element(sender)}/{options['handle_token']}"
        request = (MisshapenRequest if self.wrong_response else Request)(self.bus, path)
        self.requests.append(request)

        def respond():
            if self.mute:
                return False
            if self.wrong_response:
                request.Response("no")
                request.remove_from_connection()
                return False
            if self.wrong_type and "shortcuts" in results:
                results["shortcuts"] = dbus.Array([dbus.Struct((dbus.Int32(1), "x", dbus.Byte(2)))],
                                                  signature="(isy)")
            request.Response(dbus.UInt32(0), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False
        GLib.timeout_add(50, respond)
        return dbus.ObjectPath(path)

    @dbus.service.method(IFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.record("CreateSession", sender, options)
        self.session = f"{self.ROOT}/session/{element(sender)}/{options['session_handle_token']}"
        results = {"session_handle": dbus.ObjectPath(self.session)}
        token = str(options["session_handle_token"])
        if self.kde and "shortcuts" in options:
            self.bound[token] = list(options["shortcuts"])
            results["shortcuts"] = shortcut_list(self.bound[token])
        return self.answer(sender, options, results)

    @dbus.service.method(IFACE, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def ListShortcuts(self, session, options, sender=None):
        self.record("ListShortcuts", sender, session, options)
        return self.answer(sender, options, {"shortcuts": shortcut_list(
            self.bound.get(str(session).rsplit("/", 1)[-1], []))})

    @dbus.service.method(IFACE, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
        self.record("BindShortcuts", sender, session, shortcuts, parent_window, options)
        self.bound[str(session).rsplit("/", 1)[-1]] = list(shortcuts)
        return self.answer(sender, options, {"shortcuts": shortcut_list(shortcuts)})

    @dbus.service.signal(IFACE, signature="osta{sv}")
    def Activated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.signal(IFACE, signature="osta{sv}")
    def Deactivated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.method(CONTROL, in_signature="ss")
    def Emit(self, signal, shortcut):
        args = (dbus.ObjectPath(self.session), shortcut, dbus.UInt64(0),
                dbus.Dictionary({}, signature="sv"))
        (self.Activated if signal == "Activated" else self.Deactivated)(*args)

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v",
                         async_callbacks=("reply", "error"))
    def Get(self, interface, name, reply, error):
        if self.mute_get:
            return  # never answered
        if interface != self.IFACE or name != "version":
            error(dbus.exceptions.DBusException(
                "no such property", name="org.freedesktop.DBus.Error.UnknownProperty"))
            return
        reply(dbus.UInt32(1))


def client(bus, what, *args):
    """calls NAME PATH | names | property NAME PATH IFACE PROP | layout NAME PATH |
    click NAME PATH ID | open NAME PATH ID | hold SHORTCUT SECONDS | item NAME METHOD (Activate, ContextMenu) | emit SIGNAL SHORTCUT"""
    if what == "calls":
        return json.loads(bus.get_object(args[0], args[1]).Calls(dbus_interface=CONTROL))
    if what == "names":
        return [str(n) for n in bus.list_names()]
    if what == "property":
        return plain(bus.get_object(args[0], args[1]).Get(args[2], args[3],
                                                           dbus_interface=PROPS))
    if what == "layout":
        return plain(bus.get_object(args[0], args[1]).GetLayout(
            0, -1, dbus.Array([], signature="s"), dbus_interface="com.canonical.dbusmenu"))
    if what == "click":
        bus.get_object(args[0], args[1]).Event(
            int(args[2]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
            dbus_interface="com.canonical.dbusmenu")
        return None
    if what == "open":
        # What GNOME Shell's AppIndicator extension sends as a submenu opens; the answer of
        # AboutToShow (whether the layout changed).
        menu = bus.get_object(args[0], args[1])
        menu.Event(int(args[2]), "opened", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                   dbus_interface="com.canonical.dbusmenu")
        return bool(menu.AboutToShow(int(args[2]), dbus_interface="com.canonical.dbusmenu"))
    if what == "close":
        bus.get_object(args[0], args[1]).Event(
            int(args[2]), "closed", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
            dbus_interface="com.canonical.dbusmenu")
        return None
    if what == "item":
        getattr(bus.get_object(args[0], "/StatusNotifierItem"), args[1])(
            0, 0, dbus_interface="org.kde.StatusNotifierItem")
        return None
    if what == "hold":
        # A press held for a time, timed here rather than across two client starts.
        portal = bus.get_object("org.freedesktop.portal.Desktop", Portal.ROOT)
        portal.Emit("Activated", args[0], dbus_interface=CONTROL)
        time.sleep(float(args[1]))
        portal.Emit("Deactivated", args[0], dbus_interface=CONTROL)
        return None
    if what == "emit":
        bus.get_object("org.freedesktop.portal.Desktop", Portal.ROOT).Emit(
            args[0], args[1], dbus_interface=CONTROL)
        return None
    raise SystemExit(f"unknown client call {what}")


def main():
    if sys.argv[1] == "client":
        print(json.dumps(client(dbus.SessionBus(), *sys.argv[2:])))
        return
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if sys.argv[1] == "mute":
        name = dbus.service.BusName(sys.argv[2], bus)

        def swallow(connection, message):
            if message.get_type() == 1 and message.get_destination() in (sys.argv[2],
                                                                        bus.get_unique_name()):
                return dbus.lowlevel.HANDLER_RESULT_HANDLED  # no reply, ever
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        bus.add_message_filter(swallow)
        print("ready", flush=True)
        GLib.MainLoop().run()
        return
    if sys.argv[1] == "watcher":
        service = Watcher(bus, wrong_type="--wrong-type" in sys.argv[2:],
                          wrong_type_declared="--wrong-type-declared" in sys.argv[2:])
        name = dbus.service.BusName("org.kde.StatusNotifierWatcher", bus)
    else:
        service = Portal(bus, kde="--kde" in sys.argv[2:], mute="--mute" in sys.argv[2:],
                         wrong_type="--wrong-type" in sys.argv[2:],
                         wrong_response="--wrong-response" in sys.argv[2:],
                         mute_get="--mute-get" in sys.argv[2:])
        name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del service, name


if __name__ == "__main__":
    main()
