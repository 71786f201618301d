#ifndef DAVIDI_OVX_ERROR_H_
#define DAVIDI_OVX_ERROR_H_

#include <cstdint>
#include <string>

namespace ostrel {
namespace yorb {

enum OVXErrDomain {
  OVX_ERR_DOMAIN_CLIENT = 0,
  OVX_ERR_DOMAIN_SERVER = 1,
};

// The engine's error record, handed to the failure callback of every engine operation.
struct OVXError {
  OVXErrDomain domain = OVX_ERR_DOMAIN_CLIENT;
  int32_t code = 0;
  std::string developer_message;
  std::string reason;
  std::string extra_info;
  std::string scope;
};

// Codes the engine reports. Server-side refusals carry OVX_ERR_DOMAIN_SERVER, local ones the client domain.
enum OVXErrCode : int32_t {
  OVX_ERR_CODE_OK = 0,
  OVX_ERR_CODE_INVALID_PARAM = 400,
  OVX_ERR_CODE_NOT_AUTHED = 401,
  OVX_ERR_CODE_FORBIDDEN = 403,
  OVX_ERR_CODE_NOT_FOUND = 404,
  OVX_ERR_CODE_CONFLICT = 409,
  OVX_ERR_CODE_SILENCED = 423,
  OVX_ERR_CODE_INTERNAL = 500,
  OVX_ERR_CODE_NOT_STARTED = 1001,
  OVX_ERR_CODE_NOT_CONNECTED = 1002,
  OVX_ERR_CODE_FILE = 1003,
  OVX_ERR_CODE_CANCELLED = 1004,
};

inline OVXError MakeOVXError(OVXErrDomain domain, int32_t code, const std::string& reason) {
  OVXError error;
  error.domain = domain;
  error.code = code;
  error.developer_message = reason;
  error.reason = reason;
  return error;
}

}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_OVX_ERROR_H_
