// Device-management SDK: enrols this device and the signed-in account with the organisation's
// management server, pulls the organisation's policies (watermark settings, sensitive words) and takes
// the commands the server pushes. Asynchronous outcomes reach the host through its delegate, on the
// SDK's own thread.
#ifndef ZVGUARD_EMMSDK_H_
#define ZVGUARD_EMMSDK_H_

#include <cstdint>
#include <string>

#define ZVGUARD_EXPORT __attribute__((visibility("default")))

namespace ZVGuard {

// Codes of onActivateCompletion.
enum ActivateCode {
  kActivateSucceeded = 1,
  kActivateFailed = 2,  // refused by the server, or the SDK was not ready (not initialised, no token)
};

// Codes of onPullCompletion.
enum PullCode {
  kPullUpdated = 1,    // new policies were pulled; getWatermarkConfig gives them
  kPullFailed = 2,     // nothing could be pulled (not activated, server unreachable)
  kPullUnchanged = 3,  // the server's policies are the ones already held
};

// Implemented by the host. Called on the SDK's own thread, never while the host is inside an SDK call
// made on that same thread; the host may call the SDK back from a callback.
class ZVGUARD_EXPORT EmmSdkDelegate {
 public:
  virtual ~EmmSdkDelegate();
  virtual void onActivateCompletion(int code, std::string msg) = 0;
  virtual void onPullCompletion(int code, std::string msg) = 0;
  virtual void onLogMessage(std::string msg) = 0;
};

class ZVGUARD_EXPORT EmmSdk {
 public:
  // The process-wide SDK object, or null when device management is not available on this system.
  static EmmSdk* shareInstance();
  // Releases the object: pending work is dropped and no callback runs afterwards.
  static void freeInstance();

  // `work_dir` must exist; the SDK keeps its device identifier and pulled policies there. The delegate
  // must outlive the SDK object.
  virtual void init(const std::string& pkg_name, const std::string& version, const std::string& build_num,
                    EmmSdkDelegate* delegate, const std::string& work_dir) = 0;
  virtual void bindAccount(int64_t uid) = 0;
  // The device identifier kept in the working directory; empty before init.
  virtual std::string getKsid() = 0;
  // Enrols the device; the outcome arrives through onActivateCompletion, the policies then pulled through
  // onPullCompletion.
  virtual void activate(const std::string& server, int port, const std::string& token, const std::string& ksid,
                        const std::string& tenant_id) = 0;
  // A command pushed by the server; an empty text asks for the current policies. Answered through
  // onPullCompletion.
  virtual void processPushJson(const std::string& json) = 0;
  // The pulled watermark settings as JSON text; empty when none have been pulled.
  virtual std::string getWatermarkConfig() = 0;
  virtual bool containsSensitiveWords(const std::string& text) = 0;
  // Unbinds the account and forgets its activation and policies.
  virtual void logout() = 0;

 protected:
  EmmSdk() = default;
  virtual ~EmmSdk();
};

}  // namespace ZVGuard

#endif  // ZVGUARD_EMMSDK_H_
