// X error handlers of the browser process: an X error or a lost display is logged, never the client's end.
// They run on the thread that called into Xlib (the main thread).
#ifndef VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_X_ERRORS_H_
#define VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_X_ERRORS_H_

#include <X11/Xlib.h>

// Logs "X error received: " with the event's type, serial, error, request and minor codes; returns 0.
int XErrorHandlerImpl(Display* display, XErrorEvent* event);
// Returns 0 without logging.
int XIOErrorHandlerImpl(Display* display);

// Both handlers, through XSetErrorHandler and XSetIOErrorHandler.
void InstallXErrorHandlers();

#endif  // VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_X_ERRORS_H_
