/*
 * Constructs the reference-counted client handler, always passing false for the base's `is_osr`.
 */
#include "cefclient/browser/client_handler_std.h"

namespace client_zell {

ClientHandlerStd::ClientHandlerStd(Delegate* delegate, const std::string& startup_url)
    : ClientHandler(delegate, false, startup_url) {}

}  // namespace client_zell
