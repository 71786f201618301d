// The client handler with its reference count: the browser window and the runtime hold it.
#ifndef CEFCLIENT_BROWSER_CLIENT_HANDLER_STD_H_
#define CEFCLIENT_BROWSER_CLIENT_HANDLER_STD_H_

#include <string>

#include "cefclient/browser/client_handler.h"

namespace client_zell {

class ClientHandlerStd : public ClientHandler {
 public:
  ClientHandlerStd(Delegate* delegate, const std::string& startup_url);

 private:
  IMPLEMENT_REFCOUNTING(ClientHandlerStd);
  ClientHandlerStd(const ClientHandlerStd&) = delete;
  ClientHandlerStd& operator=(const ClientHandlerStd&) = delete;
};

}  // namespace client_zell

#endif  // CEFCLIENT_BROWSER_CLIENT_HANDLER_STD_H_
