// The directory's card lookup answered by a test instead of the directory service, so that a test decides what
// each lookup answers and when (a held reply waits until the server releases its holds).
#ifndef VONMIR_MVVM_UI_VM_TESTS_CARD_LOOKUP_ROUTE_H_
#define VONMIR_MVVM_UI_VM_TESTS_CARD_LOOKUP_ROUTE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_server.h"

namespace client_zell {
namespace vm_test {

// A directory card naming `uid` and `name`: enough for the card dictionaries and the actions on them.
inline gateway::Reply CardReply(int64_t uid, const std::string& name) {
  const std::string id = std::to_string(uid);
  return gateway::Reply::Json(gateway::GatewayOk(
      "{\"viewDomainCode\":\"local\",\"vieweeDomainCode\":\"local\",\"vieweeAccountId\":" + id +
      ",\"vieweeEmployeeCode\":\"E" + id + "\",\"vieweeExist\":true,\"name\":{\"visible\":true,\"code\":\"\"," +
      "\"name\":\"n\",\"value\":" + gateway::JsonString(name) + ",\"sensitive\":false}}"));
}

// Replaces the card lookup route of `server`: `answer` gets the account id asked for.
inline void RouteCardLookup(gateway::GatewayServer& server, std::function<gateway::Reply(int64_t asked)> answer) {
  server.Route("/rpc/fusion/client/getGovUserById", gateway::Check::kGateway,
               [answer = std::move(answer)](const gateway::ReceivedRequest& request) {
                 return answer(std::stoll("0" + request.field("vieweeAccountId")));
               });
}

}  // namespace vm_test
}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_TESTS_CARD_LOOKUP_ROUTE_H_
