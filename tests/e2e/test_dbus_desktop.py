# SPDX-License-Identifier: GPL-3.0-or-later
"""The program on the desktop's session bus: its tray menu exported to a StatusNotifierItem host,
and the hot keys through the desktop portal's global shortcuts on a Wayland session. Each test
runs its own session bus with stand-ins of the desktop's services (desktop_bus_standins.py)."""

import os
import shutil
import signal
import sys
import time
import unittest

from common import settings
from dbus_helpers import PORTAL, WATCHER, bus_call, calls, menu_items, start_session_bus, \
    start_standin
from harness import Desktop, wait_for

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data"))
import make_data  # noqa: E402  (the shipped texts, as the language files have them)

HERE = os.path.dirname(os.path.abspath(__file__))
ENGLISH = dict(make_data.ENGLISH)
SHORTCUTS = [("next-preset", "ac99", "SHIFT+ALT+F6"), ("next-mode", "ac100", "SHIFT+ALT+F7"),
             ("next-effect", "ac101", "SHIFT+ALT+F8")]


def program_log(desk):
    with open(os.path.join(desk.folder, "program.log"), encoding="utf-8") as f:
        return f.read()


def saved_mode(desk):
    preset = desk.read("t.patt").decode()
    return int(preset.split("EFFECT CMU = ")[1].split("\r\n")[0])


def press_shift_alt_f7(desk):
    """Through X, as the X hot keys see it: held for 120 ms, a tap."""
    time.sleep(0.5)
    # One xdotool run: the hold is timed by it, not by two process starts.
    desk.run(["xdotool", "keydown", "shift", "alt", "F7", "sleep", "0.12", "keyup", "F7", "alt",
              "shift"])
    time.sleep(0.3)


class TrayMenuOverDBusTest(unittest.TestCase):
    """A watcher stand-in with a host registered: Qt makes the icon a StatusNotifierItem."""

    def setUp(self):
        self.desk = Desktop(self.id().split(".")[-1], tray=False,
                            data_files=("effect.sdu", "English.lng"),
                            files={"setting.dat": settings(Language="English")})
        self.addCleanup(self.desk.close)
        start_session_bus(self.desk)
        start_standin(self.desk, "watcher")
        self.desk.start_program(wait_tray=False)
        registered = wait_for(lambda: calls(self.desk, WATCHER, "RegisterStatusNotifierItem"), 15)
        self.assertTrue(registered, "the icon did not register with the watcher")
        self.item = registered[0]["args"][0]
        self.menu_path = bus_call(self.desk, "property", self.item, "/StatusNotifierItem",
                                  "org.kde.StatusNotifierItem", "Menu")

    def layout(self):
        return menu_items(bus_call(self.desk, "layout", self.item, self.menu_path)[1])

    def test_the_menu_is_exported_in_the_chosen_language_and_its_exit_saves_and_ends(self):
        self.assertNotEqual(self.menu_path, "/NO_DBUSMENU")
        root = self.layout()
        shown = [c for c in root["children"] if c["visible"]]
        # The items of the program's own menu, in its order.
        expected = [ENGLISH["ac"], ENGLISH["ac1"], ENGLISH["ac2"], ENGLISH["ac6"], ENGLISH["ac58"],
                    ENGLISH["ac62"], ENGLISH["ac160"], ENGLISH["ac198"], None, ENGLISH["ac7"]]
        self.assertEqual([None if c["separator"] else c["label"] for c in shown], expected)
        self.assertTrue(all(c["enabled"] for c in shown))
        help_menu = shown[2]["children"]
        self.assertEqual([c["label"] for c in help_menu],
                         [ENGLISH["ac3"], ENGLISH["ac4"], ENGLISH["ac5"]])
        sound = [c for c in shown[4]["children"] if c["visible"]]
        self.assertEqual(sound[0]["label"], ENGLISH["ac59"])
        self.assertEqual([c["toggle"] for c in sound], ["radio"] * len(sound))
        self.assertEqual([c["label"] for c in sound if c["checked"]], [ENGLISH["ac59"]],
                         "the chosen source is checked, and only that one")
        self.assertIn("Monitor of Null Output", [c["label"] for c in sound])

        # The exported menu follows the program's: a new source appears in it as it does in the
        # program's menu.
        self.desk.load_sink("extra", description="Extra")

        def extra_listed():
            sound_now = self.layout()["children"][4]["children"]
            return any(c["label"] == "Monitor of Extra" and c["visible"] for c in sound_now)
        self.assertTrue(wait_for(extra_listed, 10), "the new source never reached the export")

        exit_item = shown[-1]
        before = self.desk.read("setting.dat")
        bus_call(self.desk, "click", self.item, self.menu_path, exit_item["id"])
        self.assertEqual(self.desk.program.wait(10), 0)
        after = self.desk.read("setting.dat")
        self.assertNotEqual(after, before, "the exit did not save the settings")
        self.assertIn(b"Language = English\r\n", after)

    def test_sound_items_keep_their_ids_when_opened_and_as_sources_come(self):
        # GNOME's sequence: Event opened, AboutToShow, GetLayout; it closes the submenu when the
        # ids it opened are gone.
        def sound_items():
            sound = self.layout()["children"][4]
            return sound["id"], {c["label"]: c["id"] for c in sound["children"] if c["visible"]}
        sound_id, before = sound_items()
        self.assertIn("Monitor of Null Output", before)
        for _ in range(3):
            self.assertFalse(bus_call(self.desk, "open", self.item, self.menu_path, sound_id),
                             "the layout changed on opening")
            time.sleep(0.2)
            self.assertEqual(sound_items(), (sound_id, before))
        # A source that comes while it is open waits for the close, so the open menu is not
        # changed under the host; then it is added and the others keep their ids.
        self.desk.load_sink("extra", description="Extra")
        time.sleep(1.0)
        self.assertEqual(sound_items(), (sound_id, before), "changed while open")
        bus_call(self.desk, "close", self.item, self.menu_path, sound_id)
        after = wait_for(lambda: (lambda items: items if "Monitor of Extra" in items[1] else None)(
            sound_items()), 10)
        self.assertTrue(after, "the new source never reached the export")
        self.assertEqual(after[0], sound_id)
        self.assertEqual({k: v for k, v in after[1].items() if k in before}, before)

    def test_the_icon_goes_by_its_theme_name_where_installed_else_in_every_size(self):
        def icon(item):
            get = lambda prop: bus_call(self.desk, "property", item, "/StatusNotifierItem",  # noqa
                                        "org.kde.StatusNotifierItem", prop)
            return get("IconName"), sorted(p[0] for p in get("IconPixmap"))
        name, sizes = icon(self.item)
        self.assertEqual(name, "")
        # Qt sends sizes up to 64 px over the bus; a 22 px slot at scale 2 gets its 48 px.
        self.assertEqual(sizes, [16, 22, 24, 32, 48, 64])
        os.killpg(self.desk.program.pid, signal.SIGTERM)
        self.assertEqual(self.desk.program.wait(10), 0)

        # The theme icon installed: the host is told its name.
        share = os.path.join(self.desk.folder, "share")
        apps = os.path.join(share, "icons", "hicolor", "48x48", "apps")
        os.makedirs(apps)
        shutil.copy2(os.path.join(HERE, "..", "..", "packaging", "icons", "orbilux-48.png"),
                     os.path.join(apps, "orbilux.png"))
        with open(os.path.join(share, "icons", "hicolor", "index.theme"), "w") as f:
            f.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                    "[48x48/apps]\nSize=48\nType=Fixed\n")
        self.desk.env["XDG_DATA_DIRS"] = share + ":/usr/share"
        registered = len(calls(self.desk, WATCHER, "RegisterStatusNotifierItem"))
        self.desk.start_program(wait_tray=False)
        again = wait_for(lambda: calls(self.desk, WATCHER, "RegisterStatusNotifierItem")
                         [registered:], 15)
        self.assertTrue(again, "the icon did not register again")
        self.assertEqual(icon(again[0]["args"][0])[0], "orbilux")
        os.killpg(self.desk.program.pid, signal.SIGTERM)
        self.assertEqual(self.desk.program.wait(10), 0)

    def test_activate_shows_the_window_and_the_context_menu_is_the_hosts(self):
        self.assertIsNone(self.desk.main_window(), "with a tray host the window starts hidden")
        # The host shows the exported menu itself: the program opens no menu of its own.
        bus_call(self.desk, "item", self.item, "ContextMenu")
        time.sleep(1.0)
        self.assertIsNone(self.desk._menu_window())
        bus_call(self.desk, "item", self.item, "Activate")
        self.assertIsNotNone(wait_for(self.desk.main_window, 5), "Activate did not show the window")
        os.killpg(self.desk.program.pid, signal.SIGTERM)
        self.assertEqual(self.desk.program.wait(10), 0)


class WatcherOfTheWrongTypeTest(unittest.TestCase):
    """A watcher that says "true" as a string where the interface has a boolean: no host."""

    def test_a_host_answered_as_a_string_is_no_host(self):
        for flag in ("--wrong-type", "--wrong-type-declared"):
            with self.subTest(watcher=flag):
                desk = Desktop(self.id().split(".")[-1] + flag, tray=False)
                self.addCleanup(desk.close)
                start_session_bus(desk)
                start_standin(desk, "watcher", flag)
                desk.start_program(wait_tray=False)
                if flag == "--wrong-type":
                    # Qt too finds no host: the program is reached through its window.
                    self.assertIsNotNone(wait_for(desk.main_window, 10), "no window")
                else:
                    # Qt takes the string for a host and makes its icon; the program opens its
                    # own menu from it, as on an XEmbed tray.
                    registered = wait_for(
                        lambda: calls(desk, WATCHER, "RegisterStatusNotifierItem"), 15)
                    self.assertTrue(registered, "Qt made no icon")
                    bus_call(desk, "item", registered[0]["args"][0], "ContextMenu")
                    self.assertIsNotNone(wait_for(desk._menu_window, 5), "no menu of its own")
                self.assertIsNone(desk.program.poll())
                lines = [ln for ln in program_log(desk).splitlines()
                         if "IsStatusNotifierHostRegistered" in ln]
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("taken as no tray host", lines[0])
                os.killpg(desk.program.pid, signal.SIGTERM)
                self.assertEqual(desk.program.wait(10), 0)
                desk.close()


class PortalHotKeysTest(unittest.TestCase):
    """A Wayland session (told by XDG_SESSION_TYPE; the program still draws through X here) whose
    portal stand-in offers GlobalShortcuts."""

    def make(self, *portal_args, session_type="wayland", system_services=False, **env):
        self.desk = Desktop(self.id().split(".")[-1], pulse=False,
                            data_files=("effect.sdu", "English.lng"),
                            files={"setting.dat": settings(Language="English", Preset="t"),
                                   "t.patt": settings(**{"EFFECT CMU": 1})})
        self.addCleanup(self.desk.close)
        # Before the bus: the services it starts on demand inherit its environment.
        self.desk.env.update({"XDG_SESSION_TYPE": session_type, "ORBILUX_LOG": "info", **env})
        start_session_bus(self.desk, system_services=system_services)
        if portal_args:
            start_standin(self.desk, *portal_args)

    def start(self):
        self.desk.start_program()
        if not wait_for(lambda: "the desktop portal has the shortcuts" in program_log(self.desk),
                        10):
            self.fail("the shortcuts were never bound:\n" + program_log(self.desk))

    def test_the_session_binds_the_shortcuts_once_and_activations_step_the_mode(self):
        # Plasma 5.27 takes the shortcuts from CreateSession; another portal needs BindShortcuts,
        # and only in the first run: afterwards ListShortcuts has them.
        cases = [("portal", "--kde"), ("portal",)]
        for args in cases:
            with self.subTest(portal=args):
                self.make(*args)
                kde = "--kde" in args
                self.start()
                create = calls(self.desk, PORTAL, "CreateSession")
                self.assertEqual(len(create), 1)
                options = create[0]["args"][0]
                self.assertEqual(options["session_handle_token"], "orbilux")
                wanted = [[sid, {"description": ENGLISH[key], "preferred_trigger": trigger}]
                          for sid, key, trigger in SHORTCUTS]
                self.assertEqual(options["shortcuts"], wanted)
                binds = calls(self.desk, PORTAL, "BindShortcuts")
                self.assertEqual(len(binds), 0 if kde else 1)
                if not kde:
                    self.assertEqual(binds[0]["args"][1], wanted)
                self.assertEqual(len(calls(self.desk, PORTAL, "ListShortcuts")), 0 if kde else 1)
                log = program_log(self.desk)
                self.assertIn("hot keys: Shift+Alt+F6..F8 asked of the desktop portal", log)

                # A portal that has never sent Deactivated: an Activated counts once.
                bus_call(self.desk, "emit", "Activated", "next-mode")
                time.sleep(1.0)
                self.assertEqual(self.desk.exit_program(), 0)
                self.assertEqual(saved_mode(self.desk), 2)

                # The next run keeps the same session token; a press and its release step once.
                self.start()
                self.assertEqual(len(calls(self.desk, PORTAL, "BindShortcuts")),
                                 0 if kde else 1, "bound again although the portal had them")
                bus_call(self.desk, "emit", "Activated", "next-mode")
                bus_call(self.desk, "emit", "Deactivated", "next-mode")
                time.sleep(0.3)
                # Holds of 100 and 300 ms step once each, as a tap does.
                for hold in (0.1, 0.3):
                    bus_call(self.desk, "hold", "next-mode", hold)
                    time.sleep(0.3)
                time.sleep(0.7)
                self.assertEqual(self.desk.exit_program(), 0)
                self.assertEqual(saved_mode(self.desk), 5)
                # The X keys are not read beside the portal: a second path would step twice.
                self.desk.start_program()
                press_shift_alt_f7(self.desk)
                self.assertEqual(self.desk.exit_program(), 0)
                self.assertEqual(saved_mode(self.desk), 5)
                self.desk.close()

    def test_the_desktops_own_portal_takes_shift_alt_f7_from_the_keyboard(self):
        # Debian 12's Plasma parts, without a Plasma session: the portal (started by the bus on
        # demand) with its KDE backend, which binds through kglobalaccel5 (an X key grab here).
        needed = ["/usr/libexec/xdg-desktop-portal",
                  "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde",
                  "/usr/bin/kglobalaccel5"]
        missing = [p for p in needed if not os.path.exists(p)]
        if missing:
            self.skipTest("needs the Debian packages xdg-desktop-portal, xdg-desktop-portal-kde "
                          "and libkf5globalaccel-bin; missing " + ", ".join(missing))
        self.make(system_services=True, XDG_CURRENT_DESKTOP="KDE")
        self.desk._spawn(["kglobalaccel5"])
        if not wait_for(lambda: "org.kde.kglobalaccel" in bus_call(self.desk, "names"), 15):
            self.fail("kglobalaccel5 did not start")
        self.start()
        log = program_log(self.desk)
        # Plasma 5.27 took the shortcuts from CreateSession and gave them their keys.
        self.assertIn("next-mode=Alt+Shift+F7", log)
        time.sleep(0.5)
        self.desk.run(["xdotool", "key", "shift+alt+F7"])
        time.sleep(1.0)
        self.assertEqual(self.desk.exit_program(), 0)
        # Once: the portal's Activated, not the X key as well.
        self.assertEqual(saved_mode(self.desk), 2)

    def test_a_portal_that_misanswers_leaves_the_keys_working(self):
        # (stand-in flags, what the log says once, whether the X keys take over)
        cases = [(("--kde", "--wrong-type"), 'read as no answer', False),
                 (("--mute",), "no Response in 5 s", True),
                 (("--wrong-response",), 'a Response of signature "s"', True)]
        for args, says, through_x in cases:
            with self.subTest(portal=args):
                self.make("portal", *args)
                self.desk.start_program()
                if through_x:
                    self.assertTrue(wait_for(lambda: says in program_log(self.desk), 10),
                                    program_log(self.desk))
                    press_shift_alt_f7(self.desk)
                else:
                    self.assertTrue(wait_for(lambda: "the desktop portal has the shortcuts" in
                                             program_log(self.desk), 10), program_log(self.desk))
                    bus_call(self.desk, "emit", "Activated", "next-mode")
                    bus_call(self.desk, "emit", "Deactivated", "next-mode")
                    time.sleep(1.0)
                self.assertEqual(self.desk.exit_program(), 0)
                self.assertGreaterEqual(saved_mode(self.desk), 2)
                self.assertEqual(program_log(self.desk).count(says), 1, program_log(self.desk))
                self.desk.close()

    def test_the_start_does_not_wait_for_the_portal(self):
        self.make("portal", "--mute-get")
        self.desk.start_program()  # returns once the tray icon is there
        self.assertNotIn("hot keys", program_log(self.desk),
                         "the start waited for the portal's answer")
        self.assertTrue(wait_for(lambda: "work only while an X window has the focus" in
                                 program_log(self.desk), 10), program_log(self.desk))
        press_shift_alt_f7(self.desk)
        self.assertEqual(self.desk.exit_program(), 0)
        self.assertGreaterEqual(saved_mode(self.desk), 2)

    def test_a_portal_that_ends_and_returns_gets_the_session_again(self):
        self.make("portal")
        self.start()
        portal = self.desk.procs[-2]  # the stand-in, started before the program
        portal.terminate()
        portal.wait(5)
        self.assertTrue(wait_for(lambda: "the desktop portal has ended" in program_log(self.desk),
                                 5), program_log(self.desk))
        press_shift_alt_f7(self.desk)  # X's keys meanwhile
        start_standin(self.desk, "portal")
        self.assertTrue(wait_for(lambda: calls(self.desk, PORTAL, "CreateSession"), 10),
                        "the new portal got no CreateSession:\n" + program_log(self.desk))
        self.assertTrue(wait_for(lambda: program_log(self.desk).count(
            "the desktop portal has the shortcuts") == 2, 10), program_log(self.desk))
        bus_call(self.desk, "emit", "Activated", "next-mode")
        bus_call(self.desk, "emit", "Deactivated", "next-mode")
        time.sleep(1.0)
        self.assertEqual(self.desk.exit_program(), 0)
        self.assertGreaterEqual(saved_mode(self.desk), 3, "X's key and the new portal's each step")
        log = program_log(self.desk)
        self.assertEqual(log.count("the desktop portal has ended"), 1, log)
        self.assertEqual(log.count("the desktop portal is back"), 1, log)

    def test_without_the_portal_the_x_hot_keys_work_and_the_log_says_where(self):
        cases = [("wayland", "work only while an X window has the focus"),
                 ("x11", "hot keys: Shift+Alt+F6..F8 through X")]
        for session_type, says in cases:
            with self.subTest(session=session_type):
                self.make(session_type=session_type)
                self.desk.start_program()
                press_shift_alt_f7(self.desk)
                self.assertEqual(self.desk.exit_program(), 0)
                # Held for 120 ms, two or three cycles: one step.
                self.assertEqual(saved_mode(self.desk), 2)
                log = program_log(self.desk).splitlines()
                lines = [ln for ln in log if "hot keys" in ln]
                self.assertEqual(len(lines), 1, lines)  # one line says where, never two that disagree
                self.assertIn(says, lines[0])
                self.desk.close()


if __name__ == "__main__":
    unittest.main()
