/*
 * Replaces Xlib's default protocol-error handler, which ends the process, with one that logs and
 * returns, and registers an I/O error handler beside it.
 */
#include "vonmirgov_dll/vonmirgov_dll_linux_x_errors.h"

#include "base/logging.h"

int XErrorHandlerImpl(Display* display, XErrorEvent* event) {
  // The codes are unsigned chars; without the casts the stream would print characters.
  LOG(WARNING) << "X error received: "
               << "type " << event->type << ", "
               << "serial " << event->serial << ", "
               << "error_code " << static_cast<int>(event->error_code) << ", "
               << "request_code " << static_cast<int>(event->request_code) << ", "
               << "minor_code " << static_cast<int>(event->minor_code);
  return 0;
}

int XIOErrorHandlerImpl(Display* display) {
  return 0;
}

void InstallXErrorHandlers() {
  XSetErrorHandler(XErrorHandlerImpl);
  XSetIOErrorHandler(XIOErrorHandlerImpl);
}
