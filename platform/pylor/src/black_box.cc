/*
 * Keeps key values in a memory cache in front of two stores: the host's callbacks, asked first,
 * and the box's own store, used when the host fails or declines. The public methods hold mutex_
 * from start to end, also while the host callbacks and `make` run, so those must not call back
 * into the same box. The private methods take no lock and rely on the caller holding it. Between
 * processes, the own store is guarded by a file lock.
 */
#include "black_box.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace sorrin {
namespace internal {

namespace {

const char kStoreFile[] = "blackbox.dat";
const char kLockFile[] = "blackbox.lock";

const unsigned char* U(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// A missing file gives an empty map. Lines that do not parse are skipped, and since SaveStore
// writes the file anew from the map, the next save drops them.
void LoadStore(const std::string& path, std::map<std::string, Bytes>* entries) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    Bytes key, value;
    if (space == std::string::npos || !FromHex(line.substr(0, space), &key) || !FromHex(line.substr(space + 1), &value))
      continue;
    (*entries)[key] = value;
  }
}

// The new content goes to a temporary file that then replaces the old one by rename, so a failed
// save leaves the old store as it was. The process id keeps the temporary files of different
// processes apart.
bool SaveStore(const std::string& path, const std::map<std::string, Bytes>& entries) {
  const std::string tmp = path + ".tmp." + std::to_string(getpid());
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  std::ostringstream text;
  for (const auto& entry : entries)
    text << ToHex(entry.first) << ' ' << ToHex(entry.second) << '\n';
  const std::string data = text.str();
  size_t done = 0;
  // write may take only part of the data, so it is repeated from where it stopped; an error leaves
  // `done` short and fails the save.
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0)
      break;
    done += static_cast<size_t>(n);
  }
  // Synced before the rename, so that after a crash the store's name does not lead to content that
  // was never written out.
  const bool ok = done == data.size() && fsync(fd) == 0;
  close(fd);
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// The cache is left alone: values read or stored earlier are still answered from it until Clear.
void BlackBox::Configure(CallbackBlackBoxRead read, CallbackBlackBoxWrite write, const std::string& store_dir) {
  std::lock_guard<std::mutex> lock(mutex_);
  read_ = read;
  write_ = write;
  store_dir_ = store_dir;
}

void BlackBox::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : cache_)
    Wipe(&entry.second);
  cache_.clear();
}

void BlackBox::ForgetMemoryStore() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : memory_store_)
    Wipe(&entry.second);
  memory_store_.clear();
}

bool BlackBox::Get(const std::string& key, Bytes* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = cache_.find(key);
  if (it != cache_.end())
    return *value = it->second, true;
  bool found = HostRead(key, value);
  if (!found) {
    WithOwnStore([&](std::map<std::string, Bytes>* entries) {
      auto stored = entries->find(key);
      if (stored != entries->end())
        *value = stored->second, found = true;
      // False means unchanged, so a lookup does not rewrite the file.
      return false;
    });
  }
  if (found)
    cache_[key] = *value;
  return found;
}

bool BlackBox::Put(const std::string& key, const Bytes& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool stored = HostWrite(key, value);
  if (!stored) {
    stored = WithOwnStore([&](std::map<std::string, Bytes>* entries) {
      (*entries)[key] = value;
      return true;
    });
  }
  // Cached only once stored, so a failed Put leaves the earlier cached value in place.
  if (stored)
    cache_[key] = value;
  return stored;
}

bool BlackBox::GetOrCreate(const std::string& key, const std::function<Bytes()>& make, Bytes* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = cache_.find(key);
  if (it != cache_.end())
    return *value = it->second, true;
  bool ok = HostRead(key, value);
  if (!ok) {
    // Looked up and created under the store's lock, so two processes sharing it cannot make two values.
    ok = WithOwnStore([&](std::map<std::string, Bytes>* entries) {
      auto stored = entries->find(key);
      if (stored != entries->end()) {
        *value = stored->second;
        // Another process made the value after HostRead failed or before this call; it is used and
        // nothing is saved.
        return false;
      }
      *value = make();
      if (value->empty())
        return false;
      // The host has taken the new value, so the own store stays unchanged.
      if (HostWrite(key, *value))
        return false;
      (*entries)[key] = *value;
      return true;
    });
    // WithOwnStore also answers true when `make` gave nothing, so an empty value is turned into a
    // failure here.
    ok = ok && !value->empty();
  }
  if (ok)
    cache_[key] = *value;
  return ok;
}

bool BlackBox::HostRead(const std::string& key, Bytes* value) {
  if (!read_)
    return false;
  Bytes area(kMaxValueSize, '\0');
  // In: the room offered, 4096 bytes. Out: the length the host filled in, where 0 or less counts
  // as not found.
  int len = kMaxValueSize;
  int err = 0;
  const int rc = read_(static_cast<int>(key.size()), U(key), &len, reinterpret_cast<unsigned char*>(&area[0]), &err);
  if (rc != 0 || len <= 0 || len > kMaxValueSize)
    return false;
  area.resize(static_cast<size_t>(len));
  value->swap(area);
  return true;
}

// A value of 4096 bytes is still offered to the host; one of 4097 goes straight to the own store.
bool BlackBox::HostWrite(const std::string& key, const Bytes& value) {
  if (!write_ || value.size() > static_cast<size_t>(kMaxValueSize))
    return false;
  int err = 0;
  return write_(static_cast<int>(key.size()), U(key), static_cast<int>(value.size()), U(value), &err) == 0;
}

// The result tells whether the store could be used, not what `fn` found: true when `fn` changed
// nothing or the save succeeded, false when locking or saving failed.
bool BlackBox::WithOwnStore(const std::function<bool(std::map<std::string, Bytes>*)>& fn) {
  if (store_dir_.empty()) {
    fn(&memory_store_);
    return true;
  }
  // The lock has a file of its own because SaveStore replaces the data file; a lock on the
  // replaced file would not hold off a process that opens the new one.
  const std::string lock_path = store_dir_ + "/" + kLockFile;
  const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0)
    return false;
  bool ok = false;
  if (flock(lock_fd, LOCK_EX) == 0) {
    const std::string path = store_dir_ + "/" + kStoreFile;
    std::map<std::string, Bytes> entries;
    LoadStore(path, &entries);
    ok = !fn(&entries) || SaveStore(path, entries);
    for (auto& entry : entries)
      Wipe(&entry.second);
    flock(lock_fd, LOCK_UN);
  }
  close(lock_fd);
  return ok;
}

}  // namespace internal
}  // namespace sorrin
