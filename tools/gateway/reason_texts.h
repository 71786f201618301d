// The reasons the local gateway gives a person, in the language a request asks for: a request whose
// Accept-Language puts Chinese first gets the Chinese text, any other the English one.
#ifndef TOOLS_GATEWAY_REASON_TEXTS_H_
#define TOOLS_GATEWAY_REASON_TEXTS_H_

#include <string>

#include "tools/gateway/gateway_server.h"

namespace gateway {

// `english` in the request's language; a reason without a translation stays as it is.
std::string Reason(const ReceivedRequest& request, const std::string& english);

}  // namespace gateway

#endif  // TOOLS_GATEWAY_REASON_TEXTS_H_
