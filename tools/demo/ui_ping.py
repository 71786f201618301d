#!/usr/bin/python3
"""Asks a client's top-level window whether its UI thread answers: sends it the window manager's _NET_WM_PING
and waits for the client's reply at the root window, which Qt sends from its UI thread while it handles events.
The X server alone never answers it.

    ui_ping.py WINDOW TIMEOUT_S

Prints the reply's delay in milliseconds and exits 0, or exits 1 when no reply came within TIMEOUT_S seconds
(2 when the window or the display is not there). Only the standard library: Xlib through ctypes.
"""
import ctypes
import ctypes.util
import os
import select
import sys
import time

CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY_MASK = 1 << 17
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
NO_EVENT_MASK = 0


class ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [('type', ctypes.c_int), ('client', ClientMessage), ('pad', ctypes.c_long * 24)]


def main():
    window, timeout_s = int(sys.argv[1], 0), float(sys.argv[2])
    x = ctypes.CDLL(ctypes.util.find_library('X11'))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x.XSendEvent.restype = ctypes.c_int
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x.XOpenDisplay(None)
    if not display:
        return 2
    # A window that went away is an X error, which ends this program with Xlib's default handler: as "not there".
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    gone = []
    handler = handler_type(lambda d, e: gone.append(1) or 0)
    x.XSetErrorHandler(handler)
    root = x.XDefaultRootWindow(display)
    protocols = x.XInternAtom(display, b'WM_PROTOCOLS', 0)
    ping = x.XInternAtom(display, b'_NET_WM_PING', 0)
    # The reply goes to the root window for its (sub)structure's listeners (Qt names the structure), which any
    # client may be.
    x.XSelectInput(display, root, STRUCTURE_NOTIFY_MASK | SUBSTRUCTURE_NOTIFY_MASK)
    stamp = int(time.monotonic() * 1000) & 0x7fffffff
    event = Event()
    event.client.type = CLIENT_MESSAGE
    event.client.window = window
    event.client.message_type = protocols
    event.client.format = 32
    event.client.data[0] = ping
    event.client.data[1] = stamp
    event.client.data[2] = window
    x.XSendEvent(display, window, 0, NO_EVENT_MASK, ctypes.byref(event))
    x.XSync(display, 0)
    if gone:
        return 2
    start = time.monotonic()
    deadline = start + timeout_s
    fd = x.XConnectionNumber(display)
    while True:
        while x.XPending(display):
            reply = Event()
            x.XNextEvent(display, ctypes.byref(reply))
            c = reply.client
            if (reply.type == CLIENT_MESSAGE and c.message_type == protocols and c.data[0] == ping and
                    c.data[1] == stamp and c.data[2] == window):
                print(int((time.monotonic() - start) * 1000))
                return 0
        left = deadline - time.monotonic()
        if left <= 0:
            return 1
        select.select([fd], [], [], left)


if __name__ == '__main__':
    sys.exit(main())
