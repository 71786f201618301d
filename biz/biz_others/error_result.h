#ifndef BIZ_BIZ_OTHERS_ERROR_RESULT_H_
#define BIZ_BIZ_OTHERS_ERROR_RESULT_H_

#include <curl/curl.h>

#include <cstdint>
#include <string>

namespace ostrel {
namespace yorb {
struct OVXError;
}  // namespace yorb
}  // namespace ostrel

namespace biz {

class DBErrorResult;

// Business codes for producers to pass in; the constructors store them negated (-1 .. -4).
enum : uint32_t {
  BIZ_ERROR_INVALID_ARGUMENTS = 1,
  BIZ_ERROR_TIME_OUT = 2,
  BIZ_ERROR_INTERNAL = 3,
  BIZ_ERROR_NOT_SUPPORT = 4,
};

// Kinds of failure held in a result's type.
enum : int {
  kErrorTypeNone = -1,
  kErrorTypeOK = 0,
  kErrorTypeJsonParse = 1,  // a reply was not JSON
  kErrorTypeGateway = 2,    // the gateway refused the call
  kErrorTypeServer = 3,     // the service behind the gateway refused it
};

// The one result record of the business layer: a plain value that callers copy into tasks freely.
// Codes from producers are stored negated (pages and callers rely on that sign); only the engine's
// own codes and setResult keep the code as given.
class ErrorResult {
 public:
  ErrorResult();
  ErrorResult(int32_t code, const std::string& reason);
  ErrorResult(int32_t code, const std::string& reason, int type);
  ErrorResult(const ostrel::yorb::OVXError& error);
  ErrorResult(const CURLcode& curl);
  // Takes the database code negated and its reason; the rest of the record stays behind.
  ErrorResult(const DBErrorResult& db);
  ErrorResult(const ErrorResult& other);
  ErrorResult& operator=(const ErrorResult& other);
  ~ErrorResult();

  int32_t code() const { return code_; }
  void setCode(int32_t code);
  bool equalCode(int32_t code) const { return code_ == code; }

  const std::wstring& reason() const { return reason_; }
  const std::string& reasonA() const { return reason_a_; }
  void setReason(const std::string& reason);
  void setReason(const std::wstring& reason);
  // Sets the wide reason alone: a gateway refusal puts its message there and keeps the narrow reason.
  void setWideReason(const std::wstring& reason) { reason_ = reason; }

  // The code is stored as given, not negated.
  void setResult(int code, const std::string& reason);
  void setResult(int code, const std::string& reason, int type);
  void setResult(int code, const std::wstring& reason);
  void setResult(int code, const std::wstring& reason, int type);

  int type() const { return type_; }
  void setType(int type) { type_ = type; }
  int32_t inter_code() const { return inter_code_; }
  void seInterCode(int32_t code) { inter_code_ = code; }
  const std::string& inter_reason() const { return inter_reason_; }
  void setInterReason(const std::string& reason) { inter_reason_ = reason; }
  int status() const { return status_; }

  std::string debugString() const;

 protected:
  std::string GetCurlCode(const CURLcode& curl) const;
  // The localised text of an IM engine error code; empty outside the engine's code range.
  std::string TranslateReason(int code) const;

 private:
  int32_t code_;
  std::string reason_a_;
  std::wstring reason_;
  int type_;
  int32_t inter_code_;
  std::string inter_reason_;
  int status_;
};

}  // namespace biz

#endif  // BIZ_BIZ_OTHERS_ERROR_RESULT_H_
