#!/usr/bin/python3
"""A stand-in for KWin's screenshot service on the bus of DBUS_SESSION_BUS_ADDRESS, for the capture overlay's
tests. Prints "ready" once it owns "org.kde.KWin".

Usage: fake_kwin.py path FILE   answers screenshotFullscreen with FILE
       fake_kwin.py error       answers with an error
       fake_kwin.py number      answers with the integer 42
       fake_kwin.py hang        never answers
"""
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

MODE = sys.argv[1]
SIGNATURE = "i" if MODE == "number" else "s"


class Screenshot(dbus.service.Object):
    @dbus.service.method("org.kde.kwin.Screenshot", in_signature="", out_signature=SIGNATURE)
    def screenshotFullscreen(self):
        if MODE == "error":
            raise dbus.exceptions.DBusException("no screenshot", name="org.kde.kwin.Screenshot.Error.Failed")
        if MODE == "hang":
            while True:
                time.sleep(60)
        if MODE == "number":
            return 42
        return sys.argv[2]


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName("org.kde.KWin", bus)
    Screenshot(bus, "/Screenshot")
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
