// The application object of the GPU, utility and other sub-processes: custom schemes only.
#ifndef CEFCLIENT_SHARED_COMMON_CLIENT_APP_OTHER_H_
#define CEFCLIENT_SHARED_COMMON_CLIENT_APP_OTHER_H_

#include "cefclient/shared/common/client_app.h"

namespace client {

class ClientAppOther : public ClientApp {
 public:
  ClientAppOther();

 private:
  IMPLEMENT_REFCOUNTING(ClientAppOther);
  ClientAppOther(const ClientAppOther&) = delete;
  ClientAppOther& operator=(const ClientAppOther&) = delete;
};

}  // namespace client

#endif  // CEFCLIENT_SHARED_COMMON_CLIENT_APP_OTHER_H_
