// Xlib for the desktop host's files that talk to the X display past SDL
// (the window's older title names, the display's errors). Private to the
// desktop host; empty where there is no X11.
#pragma once

#include <SDL_syswm.h>
#ifdef KOLVEX_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
// Xlib's macros would take over names of ours.
#undef None
#undef Status
#endif
