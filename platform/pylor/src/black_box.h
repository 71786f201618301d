// The SDK's key store. Entries go to the host's black-box callbacks; when the host declines (as a host without
// storage does), they go to the SDK's own file under its base directory, readable by the user only, or stay in
// memory when no base directory was given.
#ifndef PYLOR_SRC_BLACK_BOX_H_
#define PYLOR_SRC_BLACK_BOX_H_

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "pylor/pylor.h"
#include "primitives.h"

namespace sorrin {
namespace internal {

class BlackBox {
 public:
  // Largest value the host is asked to hold.
  static constexpr int kMaxValueSize = 4096;

  BlackBox() = default;
  BlackBox(const BlackBox&) = delete;
  BlackBox& operator=(const BlackBox&) = delete;

  // `store_dir` empty: the SDK's own entries live in memory only.
  void Configure(CallbackBlackBoxRead read, CallbackBlackBoxWrite write, const std::string& store_dir);
  // Forgets every entry held in memory (stored entries stay).
  void Clear();
  // Drops the store of a box without base directory as well (test control).
  void ForgetMemoryStore();

  bool Get(const std::string& key, Bytes* value);
  bool Put(const std::string& key, const Bytes& value);
  // The stored value, or the one `make` gives, stored first. Other processes sharing the store directory agree
  // on one value.
  bool GetOrCreate(const std::string& key, const std::function<Bytes()>& make, Bytes* value);

 private:
  bool HostRead(const std::string& key, Bytes* value);
  bool HostWrite(const std::string& key, const Bytes& value);
  // Runs `fn` over the SDK's own store with other processes shut out; `fn` answers whether it changed it.
  bool WithOwnStore(const std::function<bool(std::map<std::string, Bytes>*)>& fn);

  std::mutex mutex_;
  CallbackBlackBoxRead read_ = nullptr;
  CallbackBlackBoxWrite write_ = nullptr;
  std::string store_dir_;
  std::map<std::string, Bytes> cache_;
  std::map<std::string, Bytes> memory_store_;
};

}  // namespace internal
}  // namespace sorrin

#endif  // PYLOR_SRC_BLACK_BOX_H_
