#include "vonmirgov_dll/vonmirgov_dll_linux_single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <mutex>
#include <utility>

#include "base/logging.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "utility/process_seam.h"
#include "utility/single_instance_lock.h"
#include "vonmirgov_dll/vonmirgov_dll_linux_crash.h"

namespace {

const char kSocketName[] = "vonmirgov.socket";
const char kReply[] = "ACK SUCCESS";
// ZeroMQ's limits: one I/O thread is plenty for one socket.
const int kIoThreads = 1;
const int kMaxSockets = 1023;

// Start-up and single-instance traces go to standard output, a flushed line each, written whole: threads print beside
// each other.
void PrintLine(const std::string& text) {
  std::cout << (text + '\n') << std::flush;
}

std::mutex g_command_line_lock;
std::function<void(const std::string&)> g_command_line_handler;

std::mutex g_timings_lock;
SingleInstanceTimings g_timings;

SingleInstanceTimings CurrentSingleInstanceTimings() {
  std::lock_guard<std::mutex> lock(g_timings_lock);
  return g_timings;
}

}  // namespace

void SetSingleInstanceTimingsForTesting(const SingleInstanceTimings& timings) {
  std::lock_guard<std::mutex> lock(g_timings_lock);
  g_timings = timings;
}

std::string SingleInstanceEndpoint() {
  const std::string dir = utility::SingleInstanceRuntimeDir();
  return dir.empty() ? std::string() : "ipc://" + dir + "/" + kSocketName;
}

SystemWideObject::SystemWideObject(const std::string& name) : shared_(std::make_shared<Shared>()) {
  const std::string dir = utility::SingleInstanceRuntimeDir();
  if (dir.empty())
    dir_error_ = errno;
  else
    name_ = dir + "/" + name;
}

SystemWideObject::~SystemWideObject() {
  if (fd_ >= 0)
    close(fd_);
}

bool SystemWideObject::checkExclusive(int argc, char** argv) {
  if (!name_.empty())
    fd_ = open(name_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    PrintLine("checkExclusive failed : " + name_ + " " + std::to_string(name_.empty() ? dir_error_ : errno));
    return false;
  }
  cmd_.clear();
  for (int i = 1; i < argc; ++i) {
    cmd_ += argv[i];
    cmd_ += ' ';
  }
  shared_->cmd = cmd_;
  std::thread(&SystemWideObject::makeAChoice, shared_).detach();

  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (fcntl(fd_, F_SETLKW, &lock) == -1) {
    PrintLine("fcntl failed : " + std::to_string(fd_));
    close(fd_);
    fd_ = -1;
    return false;
  }
  int undecided = kUndecided;
  if (!shared_->choice.compare_exchange_strong(undecided, kStarted)) {
    // The lock came free after the line went to the running instance (which may just have ended): this start
    // must not run as well. The check thread ends the process once it has handed the line over.
    for (;;)
      pause();
  }
  PrintLine("checkExclusive success : " + std::to_string(fd_));
  return true;
}

// static
void SystemWideObject::makeAChoice(std::shared_ptr<Shared> shared) {
  std::this_thread::sleep_for(CurrentSingleInstanceTimings().choice_delay);
  int undecided = kUndecided;
  const bool started = !shared->choice.compare_exchange_strong(undecided, kHandedOver);
  PrintLine(std::string("now makeAChoice ") + (started ? "1" : "0"));
  if (started)
    return;
  // The main thread still waits for the lock another process holds: hand the line over and end.
  try {
    utility::IPCClient client(SingleInstanceEndpoint());
    if (client.send_message(shared->cmd))
      PrintLine("Received ");
    else
      LOG(WARNING) << "makeAChoice: the running instance did not answer in time";
  } catch (const zmq::error_t& error) {
    LOG(ERROR) << "makeAChoice: forwarding failed: " << error.what();
  }
  utility::CurrentProcessSeam().KillSelf();
}

namespace utility {

IPCServer::IPCServer() {
  const std::string endpoint = SingleInstanceEndpoint();
  if (endpoint.empty())
    throw zmq::error_t();  // errno says why there is no runtime directory
  ptr_context_ = std::make_unique<zmq::context_t>(kIoThreads, kMaxSockets);
  ptr_socket_ = std::make_unique<zmq::socket_t>(*ptr_context_, zmq::socket_type::rep);
  // An answer still queued at shutdown is dropped rather than holding up the end of the context.
  ptr_socket_->set(zmq::sockopt::linger, 0);
  ptr_socket_->bind(endpoint);
  ptr_thread_ = std::make_unique<std::thread>(&IPCServer::waitMessage, this);
}

IPCServer::~IPCServer() {
  if (ptr_thread_) {
    b_running_ = false;
    // Ending the context makes the worker's blocking receive fail with ETERM.
    ptr_context_->shutdown();
    ptr_thread_->join();
    ptr_thread_.reset();
  }
  ptr_socket_->close();
  ptr_context_->close();
}

void IPCServer::waitMessage() {
  EnsureCrashSignalStack();
  b_running_ = true;
  while (b_running_) {
    std::string line;
    try {
      zmq::message_t request;
      // EAGAIN gives no value and counts as an empty line.
      if (ptr_socket_->recv(request, zmq::recv_flags::none))
        line = request.to_string();
    } catch (const zmq::error_t& error) {
      if (error.num() == ETERM)
        return;
      if (error.num() != EINTR)
        LOG(ERROR) << "IPCServer: receive failed: " << error.what();
      continue;
    }
    PrintLine("Received " + line);
    std::this_thread::sleep_for(CurrentSingleInstanceTimings().handling_delay);
    if (callback_fun handler = handler_.load())
      handler(line);
    // The reply socket takes no new request before this answer is out.
    for (;;) {
      try {
        ptr_socket_->send(zmq::const_buffer(kReply, sizeof(kReply) - 1), zmq::send_flags::none);
        break;
      } catch (const zmq::error_t& error) {
        if (error.num() == ETERM)
          return;
        if (error.num() != EINTR) {
          LOG(ERROR) << "IPCServer: reply failed: " << error.what();
          break;
        }
      }
    }
  }
}

IPCClient::IPCClient(const std::string& endpoint) {
  ptr_context_ = std::make_unique<zmq::context_t>(kIoThreads, kMaxSockets);
  ptr_socket_ = std::make_unique<zmq::socket_t>(*ptr_context_, zmq::socket_type::req);
  const int timeout_ms = static_cast<int>(CurrentSingleInstanceTimings().answer_limit.count());
  ptr_socket_->set(zmq::sockopt::linger, 0);
  ptr_socket_->set(zmq::sockopt::sndtimeo, timeout_ms);
  ptr_socket_->set(zmq::sockopt::rcvtimeo, timeout_ms);
  PrintLine("Connecting to hello world server...");
  ptr_socket_->connect(endpoint);
  PrintLine("Connected...");
}

bool IPCClient::send_message(const std::string& message) {
  if (!ptr_socket_->send(zmq::buffer(message), zmq::send_flags::none))
    return false;
  zmq::message_t reply;
  return ptr_socket_->recv(reply, zmq::recv_flags::none).has_value();
}

}  // namespace utility

std::unique_ptr<utility::IPCServer> CreateIPCServer() {
  try {
    return std::make_unique<utility::IPCServer>();
  } catch (const zmq::error_t&) {
    LOG(ERROR) << "Create IPCServer failed, one more try after 2s";
  }
  utility::CurrentProcessSeam().Sleep(std::chrono::seconds(2));
  try {
    return std::make_unique<utility::IPCServer>();
  } catch (const zmq::error_t& error) {
    LOG(ERROR) << "Create IPCServer still failed" << zmq_strerror(error.num());
  }
  return nullptr;
}

void SetCommandLineHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard<std::mutex> lock(g_command_line_lock);
  g_command_line_handler = std::move(handler);
}

void process_ipc_handler(const std::string& line) {
  // The handler opens links and shows windows, which belong to the UI thread.
  CefPostTask(TID_UI, [line] {
    std::function<void(const std::string&)> handler;
    {
      std::lock_guard<std::mutex> lock(g_command_line_lock);
      handler = g_command_line_handler;
    }
    if (handler)
      handler(line);
  });
}
