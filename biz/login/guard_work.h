// Units of work for the device-management worker: each holds copies of its arguments, does one SDK step
// through the manager and then calls its completion once.
#ifndef BIZ_LOGIN_GUARD_WORK_H_
#define BIZ_LOGIN_GUARD_WORK_H_

#include <cstdint>
#include <functional>
#include <string>

namespace biz {

class GuardManager;

class GuardWork {
 public:
  virtual ~GuardWork() = default;
  virtual void DoWork(GuardManager* guard) = 0;
};

// SDK initialisation and account binding for a signed-in user, with the server read at sign-in.
class GuardInitWork : public GuardWork {
 public:
  GuardInitWork(int64_t uid, std::string server_id, int32_t port);
  void DoWork(GuardManager* guard) override;

 private:
  int64_t uid_;
  std::string server_id_;
  int32_t port_;
};

class GuardActivateWork : public GuardWork {
 public:
  GuardActivateWork(std::string token, std::string tenant_id, std::function<void()> finish_func);
  void DoWork(GuardManager* guard) override;

 private:
  std::string token_;
  std::string tenant_id_;
  std::function<void()> finish_func_;
};

class CProcessPushJsonWork : public GuardWork {
 public:
  // Without `forward` the push is not handed to the SDK (the device is not active), yet it completes.
  CProcessPushJsonWork(std::string content, bool forward, std::function<void()> finish_func);
  void DoWork(GuardManager* guard) override;

 private:
  std::string content_;
  bool forward_;
  std::function<void()> finish_func_;
};

class CGetWatermarkConfigWork : public GuardWork {
 public:
  explicit CGetWatermarkConfigWork(std::function<void(const std::string&)> finish_func);
  void DoWork(GuardManager* guard) override;

 private:
  std::function<void(const std::string&)> finish_func_;
};

class CContainsSensitiveWordsWork : public GuardWork {
 public:
  CContainsSensitiveWordsWork(std::string text, std::function<void(bool)> finish_func);
  void DoWork(GuardManager* guard) override;

 private:
  std::string text_;
  std::function<void(bool)> finish_func_;
};

class GuardLogoutWork : public GuardWork {
 public:
  // `finish_func` may be empty.
  explicit GuardLogoutWork(std::function<void()> finish_func);
  void DoWork(GuardManager* guard) override;

 private:
  std::function<void()> finish_func_;
};

}  // namespace biz

#endif  // BIZ_LOGIN_GUARD_WORK_H_
