// The organisation's management server as the stand-in plays it, and the record of every SDK call. Shared by
// the SDK object and the test controls.
#ifndef ZVGUARD_SRC_SERVER_H_
#define ZVGUARD_SRC_SERVER_H_

#include <mutex>
#include <string>
#include <vector>

#include "ZVGuard/EmmSdkTesting.h"

namespace ZVGuard {
namespace internal {

struct Policy {
  int version = 0;  // 0: the server has none
  std::string watermark_json;
  std::vector<std::string> sensitive_words;
};

class Server {
 public:
  static Server& Get();

  bool available();
  void set_available(bool available);
  int activation_code();
  void set_activation_code(int code);
  void SetPolicy(const std::string& watermark_json, const std::vector<std::string>& words);
  Policy policy();
  bool pull_fails();
  void set_pull_fails(bool fails);

  void Record(const std::string& name, std::vector<std::string> args);
  std::vector<testing::Call> calls();
  void Reset();

 private:
  std::mutex mutex_;
  bool available_ = true;
  int activation_code_ = kActivateSucceeded;
  Policy policy_;
  bool pull_fails_ = false;
  std::vector<testing::Call> calls_;
};

}  // namespace internal
}  // namespace ZVGuard

#endif  // ZVGUARD_SRC_SERVER_H_
