// The renderer delegates of the application object.
#ifndef CEFCLIENT_RENDERER_CLIENT_RENDERER_H_
#define CEFCLIENT_RENDERER_CLIENT_RENDERER_H_

#include "cefclient/shared/renderer/client_app_renderer.h"

namespace client_zell {
namespace renderer {

void CreateDelegates(client::ClientAppRenderer::DelegateSet& delegates);

}  // namespace renderer
}  // namespace client_zell

#endif  // CEFCLIENT_RENDERER_CLIENT_RENDERER_H_
