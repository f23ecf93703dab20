#!/usr/bin/env python3
"""What xdotool cannot do to a window, with libX11 through ctypes.

  x11_client.py close WINDOW              ask the window to close, as a window
                                          manager's close button does
                                          (WM_DELETE_WINDOW)
  x11_client.py drop WINDOW X Y FILE...   drop files on the window at the
                                          root position (X, Y): a real XDND
                                          drag (version 5, text/uri-list)

Exit status 0 when done, 1 when the window did not answer in time.
"""
import ctypes
import ctypes.util
import sys
import time
import urllib.parse

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
ulong, long_, c_int = ctypes.c_ulong, ctypes.c_long, ctypes.c_int
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, c_int]
x11.XDefaultRootWindow.restype = ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XCreateSimpleWindow.restype = ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ulong, c_int, c_int, ctypes.c_uint,
                                    ctypes.c_uint, ctypes.c_uint, ulong, ulong]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ulong, c_int, long_, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ulong, ulong, ulong]
x11.XChangeProperty.argtypes = [ctypes.c_void_p, ulong, ulong, ulong, c_int, c_int,
                                ctypes.c_char_p, c_int]

CLIENT_MESSAGE, SELECTION_REQUEST, SELECTION_NOTIFY = 33, 30, 31


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", ulong), ("send_event", c_int),
                ("display", ctypes.c_void_p), ("window", ulong), ("message_type", ulong),
                ("format", c_int), ("data", long_ * 5)]


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", ulong), ("send_event", c_int),
                ("display", ctypes.c_void_p), ("owner", ulong), ("requestor", ulong),
                ("selection", ulong), ("target", ulong), ("property", ulong), ("time", ulong)]


class Selection(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", ulong), ("send_event", c_int),
                ("display", ctypes.c_void_p), ("requestor", ulong), ("selection", ulong),
                ("target", ulong), ("property", ulong), ("time", ulong)]


class Event(ctypes.Union):
    _fields_ = [("type", c_int), ("xclient", ClientMessage),
                ("xselectionrequest", SelectionRequest), ("xselection", Selection),
                ("pad", long_ * 24)]


display = x11.XOpenDisplay(None)
if not display:
    sys.exit("x11_client: cannot open the display")


def atom(name):
    return x11.XInternAtom(display, name.encode(), 0)


def send_message(window, message_type, data):
    event = Event()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = atom(message_type)
    event.xclient.format = 32
    for i, value in enumerate(data):
        event.xclient.data[i] = value
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)


def next_event(seconds=30):
    """The next event for us, or None after `seconds`."""
    end = time.monotonic() + seconds
    event = Event()
    while time.monotonic() < end:
        if x11.XPending(display):
            x11.XNextEvent(display, ctypes.byref(event))
            return event
        time.sleep(0.005)
    return None


def close(window):
    send_message(window, "WM_PROTOCOLS", [atom("WM_DELETE_WINDOW"), 0])
    return 0


def drop(window, x, y, files):
    source = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    uri_list = atom("text/uri-list")
    x11.XSetSelectionOwner(display, atom("XdndSelection"), source, 0)
    send_message(window, "XdndEnter", [source, 5 << 24, uri_list, 0, 0])
    send_message(window, "XdndPosition", [source, 0, (x << 16) | y, 0, atom("XdndActionCopy")])
    body = "".join("file://" + urllib.parse.quote(f) + "\r\n" for f in files).encode()
    dropped = False
    while True:
        event = next_event()
        if event is None:
            print("x11_client: the window did not take the drop", file=sys.stderr)
            return 1
        if event.type == CLIENT_MESSAGE:
            kind = event.xclient.message_type
            if kind == atom("XdndStatus") and not dropped:
                if not event.xclient.data[1] & 1:
                    print("x11_client: the window refuses the drop", file=sys.stderr)
                    return 1
                send_message(window, "XdndDrop", [source, 0, 0, 0, 0])
                dropped = True
            elif kind == atom("XdndFinished"):
                return 0
        elif event.type == SELECTION_REQUEST:
            request = event.xselectionrequest
            x11.XChangeProperty(display, request.requestor, request.property, request.target, 8,
                                0, body, len(body))
            reply = Event()
            reply.xselection.type = SELECTION_NOTIFY
            reply.xselection.requestor = request.requestor
            reply.xselection.selection = request.selection
            reply.xselection.target = request.target
            reply.xselection.property = request.property
            reply.xselection.time = request.time
            x11.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(reply))
            x11.XFlush(display)


def main(args):
    if len(args) >= 2 and args[0] == "close":
        return close(int(args[1], 0))
    if len(args) >= 5 and args[0] == "drop":
        return drop(int(args[1], 0), int(args[2]), int(args[3]), args[4:])
    sys.exit(__doc__)


sys.exit(main(sys.argv[1:]))
