/*
 * Defines just the constructor; all behaviour comes from ClientApp.
 */
#include "cefclient/shared/common/client_app_other.h"

namespace client {

ClientAppOther::ClientAppOther() = default;

}  // namespace client
