/*
 * Runs the client side of device management against the simulated server. SDK calls record
 * themselves, then either work at once on state under state_mutex_ or queue a job that one worker
 * thread runs in order. A host has to call init, then bindAccount, then activate; a successful
 * activation pulls the policies, and later pushes pull them again. Changed policies are held in
 * memory and written to the working directory, from which the next init loads them.
 */
#include "emm_sdk_impl.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <utility>

#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace ZVGuard {

EmmSdkDelegate::~EmmSdkDelegate() = default;
EmmSdk::~EmmSdk() = default;

namespace internal {
namespace {

const char kKsidFile[] = "ksid.dat";
const char kPolicyFile[] = "policy.json";
const size_t kKsidLength = 32;

// Accepts exactly 32 characters from 0-9 and a-f, the form NewKsid makes. A file with a trailing
// newline has 33 and is refused, which makes LoadOrCreateKsid replace it.
bool IsWellFormedKsid(const std::string& ksid) {
  if (ksid.size() != kKsidLength)
    return false;
  for (char c : ksid)
    if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
      return false;
  return true;
}

std::string NewKsid() {
  std::random_device device;
  static const char kDigits[] = "0123456789abcdef";
  std::string ksid;
  for (size_t i = 0; i < kKsidLength; ++i)
    ksid += kDigits[device() % 16];
  return ksid;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// A reader never sees half a file: the text goes to a temporary file that then replaces the old one.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    // The inner scope closes the stream before the rename. A failed flush returns early and leaves
    // the old file as it was.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
      return false;
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  return !error;
}

}  // namespace

EmmSdkImpl::EmmSdkImpl() : thread_(&EmmSdkImpl::Run, this) {}

// Drops queued jobs and makes Post refuse new ones; a job already running finishes. Freed from
// another thread, the object joins its worker, so no callback comes after that. The lock is
// released first because Run needs it again once its job ends.
EmmSdkImpl::~EmmSdkImpl() {
  {
    std::lock_guard<std::mutex> lock(jobs_mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  jobs_changed_.notify_all();
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();
  else if (thread_.joinable())
    thread_.join();
}

void EmmSdkImpl::init(const std::string& pkg_name, const std::string& version, const std::string& build_num,
                      EmmSdkDelegate* delegate, const std::string& work_dir) {
  Server::Get().Record("init", {pkg_name, version, build_num, work_dir});
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    delegate_ = delegate;
  }
  std::error_code error;
  if (work_dir.empty() || !std::filesystem::is_directory(work_dir, error)) {
    // Posted, not called directly, so that this message too arrives on the SDK thread. State from
    // an earlier successful init stays in place.
    Post([this] { Deliver([](EmmSdkDelegate* d) { d->onLogMessage("init: working directory missing"); }); });
    return;
  }
  const std::string ksid = LoadOrCreateKsid(work_dir);
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    work_dir_ = work_dir;
    ksid_ = ksid;
    // An empty identifier means it could not be stored; bindAccount then does nothing and
    // activation fails.
    initialised_ = !ksid.empty();
  }
  LoadPolicy();
}

void EmmSdkImpl::bindAccount(int64_t uid) {
  Server::Get().Record("bindAccount", {std::to_string(uid)});
  std::lock_guard<std::mutex> lock(state_mutex_);
  if (!initialised_)
    return;
  account_ = uid;
  bound_ = true;
}

std::string EmmSdkImpl::getKsid() {
  Server::Get().Record("getKsid", {});
  std::lock_guard<std::mutex> lock(state_mutex_);
  return ksid_;
}

void EmmSdkImpl::activate(const std::string& server, int port, const std::string& token, const std::string& ksid,
                          const std::string& tenant_id) {
  Server::Get().Record("activate", {server, std::to_string(port), token, ksid, tenant_id});
  Post([this, server, token, ksid] { RunActivation(server, token, ksid); });
}

void EmmSdkImpl::processPushJson(const std::string& json) {
  Server::Get().Record("processPushJson", {json});
  // Every push means the server's policies may have moved: pull them.
  Post([this] { RunPull(); });
}

std::string EmmSdkImpl::getWatermarkConfig() {
  Server::Get().Record("getWatermarkConfig", {});
  std::lock_guard<std::mutex> lock(state_mutex_);
  return held_.watermark_json;
}

bool EmmSdkImpl::containsSensitiveWords(const std::string& text) {
  Server::Get().Record("containsSensitiveWords", {text});
  std::lock_guard<std::mutex> lock(state_mutex_);
  // Plain case-sensitive substring search: the word "secret" matches "top secret file" and also
  // "secretary", but not "Secret". An empty word would be found in every text, so it is skipped.
  for (const std::string& word : held_.sensitive_words)
    if (!word.empty() && text.find(word) != std::string::npos)
      return true;
  return false;
}

void EmmSdkImpl::logout() {
  Server::Get().Record("logout", {});
  std::string work_dir;
  {
    // Keeps ksid_ and initialised_, so another account can be bound and activated without a new
    // init.
    std::lock_guard<std::mutex> lock(state_mutex_);
    bound_ = false;
    account_ = 0;
    activated_ = false;
    held_ = Policy();
    work_dir = work_dir_;
  }
  // Without a directory the path would be a bare policy.json in the process's current directory.
  if (!work_dir.empty()) {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(work_dir) / kPolicyFile, ignored);
  }
}

bool EmmSdkImpl::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(jobs_mutex_);
  // An empty queue is not enough, as Run removes a job before running it. A job posted from a
  // callback is queued while job_running_ is still true, so no idle moment shows in between.
  return jobs_changed_.wait_for(lock, timeout, [this] { return jobs_.empty() && !job_running_; });
}

void EmmSdkImpl::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(jobs_mutex_);
    if (stopping_)
      return;
    jobs_.push_back(std::move(job));
  }
  // Wakes all, because Run and WaitIdle sleep on the same condition variable and a single wake-up
  // could reach the wrong one.
  jobs_changed_.notify_all();
}

void EmmSdkImpl::Run() {
  std::unique_lock<std::mutex> lock(jobs_mutex_);
  for (;;) {
    jobs_changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_)
      return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    job_running_ = true;
    lock.unlock();
    job();
    lock.lock();
    job_running_ = false;
    jobs_changed_.notify_all();
  }
}

void EmmSdkImpl::RunActivation(const std::string& server, const std::string& token, const std::string& ksid) {
  // The first failing check decides the message; the server's code is asked for only when the
  // local checks pass.
  int code = kActivateFailed;
  std::string msg;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (!initialised_ || !bound_)
      msg = "device not initialised";
    else if (server.empty())
      msg = "no management server";
    else if (token.empty())
      msg = "no access token";
    else if (ksid != ksid_)
      msg = "device identifier mismatch";
    else
      code = Server::Get().activation_code();
    if (code == kActivateSucceeded) {
      activated_ = true;
      msg = "activated";
    } else if (msg.empty()) {
      msg = "refused by server";
    }
  }
  Deliver([code, msg](EmmSdkDelegate* d) { d->onActivateCompletion(code, msg); });
  // Runs on in the same job, so this pull comes ahead of anything queued meanwhile, such as a push
  // made in the activation callback.
  if (code == kActivateSucceeded)
    RunPull();
}

void EmmSdkImpl::RunPull() {
  int code = kPullFailed;
  std::string msg = "not activated";
  Policy pulled;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    if (activated_) {
      if (Server::Get().pull_fails()) {
        msg = "server unreachable";
      } else {
        pulled = Server::Get().policy();
        // Any difference counts, not only a higher number. After one SetPolicy the server has 1
        // against a held 0, giving kPullUpdated; the next pull compares 1 with 1 and gives
        // kPullUnchanged.
        changed = pulled.version != held_.version;
        if (changed)
          held_ = pulled;
        code = changed ? kPullUpdated : kPullUnchanged;
        msg = changed ? "policies updated" : "policies unchanged";
      }
    }
  }
  // SavePolicy locks state_mutex_ itself, so it must run outside the block above.
  if (changed)
    SavePolicy(pulled);
  Deliver([code, msg](EmmSdkDelegate* d) { d->onPullCompletion(code, msg); });
}

void EmmSdkImpl::Deliver(const std::function<void(EmmSdkDelegate*)>& callback) {
  EmmSdkDelegate* delegate = nullptr;
  {
    // Only the pointer is read under the lock. The callback runs unlocked, since it may call SDK
    // methods such as getKsid that take the same mutex.
    std::lock_guard<std::mutex> lock(state_mutex_);
    delegate = delegate_;
  }
  if (delegate)
    callback(delegate);
}

std::string EmmSdkImpl::LoadOrCreateKsid(const std::string& work_dir) {
  const std::filesystem::path path = std::filesystem::path(work_dir) / kKsidFile;
  std::string ksid = ReadFile(path);
  if (IsWellFormedKsid(ksid))
    return ksid;
  ksid = NewKsid();
  // An identifier that could not be stored is not handed out, because the next start would make a
  // different one.
  return WriteFileAtomically(path, ksid) ? ksid : std::string();
}

void EmmSdkImpl::LoadPolicy() {
  std::string work_dir;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    work_dir = work_dir_;
  }
  const std::string text = ReadFile(std::filesystem::path(work_dir) / kPolicyFile);
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  if (doc.HasParseError() || !doc.IsObject())
    return;
  Policy policy;
  // A member that is missing or of the wrong type keeps its default; without a version, the 0
  // makes the next successful pull replace the policy if the server has one.
  if (doc.HasMember("version") && doc["version"].IsInt())
    policy.version = doc["version"].GetInt();
  if (doc.HasMember("watermark") && doc["watermark"].IsString())
    policy.watermark_json = doc["watermark"].GetString();
  if (doc.HasMember("sensitiveWords") && doc["sensitiveWords"].IsArray())
    for (const auto& word : doc["sensitiveWords"].GetArray())
      if (word.IsString())
        policy.sensitive_words.push_back(word.GetString());
  std::lock_guard<std::mutex> lock(state_mutex_);
  held_ = policy;
}

void EmmSdkImpl::SavePolicy(const Policy& policy) {
  std::string work_dir;
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    work_dir = work_dir_;
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("version");
  writer.Int(policy.version);
  writer.Key("watermark");
  writer.String(policy.watermark_json.c_str(), static_cast<rapidjson::SizeType>(policy.watermark_json.size()));
  writer.Key("sensitiveWords");
  writer.StartArray();
  for (const std::string& word : policy.sensitive_words)
    writer.String(word.c_str(), static_cast<rapidjson::SizeType>(word.size()));
  writer.EndArray();
  writer.EndObject();
  WriteFileAtomically(std::filesystem::path(work_dir) / kPolicyFile, buffer.GetString());
}

}  // namespace internal
}  // namespace ZVGuard
