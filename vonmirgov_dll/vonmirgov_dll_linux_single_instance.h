// One client per user: the first browser process holds a write lock on a file in the user's runtime
// directory and serves a ZeroMQ reply socket beside it; a later one forwards its command line there and ends.
//
// Threads: the guard and the server are made and destroyed on the main thread. The guard's check thread
// (detached) and the server's worker are the only others; the forwarded line reaches the command-line
// handler on the UI thread (TID_UI).
#ifndef VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_SINGLE_INSTANCE_H_
#define VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_SINGLE_INSTANCE_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <zmq.hpp>

// "ipc://" and the socket's path in utility::SingleInstanceRuntimeDir(); empty when there is none.
std::string SingleInstanceEndpoint();

// How long the hand-over takes its time: a later start's check thread before it decides, the first instance's
// server before it handles a line, and a later start's limit for its send and for the answer.
struct SingleInstanceTimings {
  std::chrono::milliseconds choice_delay{1000};
  std::chrono::milliseconds handling_delay{1000};
  std::chrono::milliseconds answer_limit{5000};
};
// Tests only: shorter waits than the product's, set before the guard, the server or the client is made.
void SetSingleInstanceTimingsForTesting(const SingleInstanceTimings& timings);

class SystemWideObject {
 public:
  // `name` is the lock file's name inside the runtime directory.
  explicit SystemWideObject(const std::string& name);
  // Closes the lock file, which releases the lock; the file stays.
  ~SystemWideObject();
  SystemWideObject(const SystemWideObject&) = delete;
  SystemWideObject& operator=(const SystemWideObject&) = delete;

  // Waits for the lock. True in the first instance. A later instance does not come back: its check thread
  // forwards the arguments 1.. to the first one and ends the process.
  bool checkExclusive(int argc, char** argv);

  const std::string& name() const { return name_; }
  const std::string& cmd() const { return cmd_; }

 private:
  // What the detached check thread reads: it may outlive this object when start-up ends early.
  enum Choice { kUndecided, kStarted, kHandedOver };
  struct Shared {
    // Exactly one of the two claims it: the lock's holder starts, or the check thread hands the line over.
    std::atomic<int> choice{kUndecided};
    std::string cmd;
  };
  static void makeAChoice(std::shared_ptr<Shared> shared);

  std::string name_;  // the lock file's path; empty when there is no runtime directory
  std::string cmd_;
  int fd_ = -1;
  int dir_error_ = 0;  // errno of a missing runtime directory
  std::shared_ptr<Shared> shared_;
};

namespace utility {

// The reply end, first instance only. Every received frame goes to the handler, then "ACK SUCCESS" goes back.
class IPCServer {
 public:
  using callback_fun = void (*)(const std::string&);

  // Binds the endpoint and starts the worker; throws zmq::error_t when that fails.
  IPCServer();
  // Ends the context, which wakes the worker's receive, then joins the worker.
  ~IPCServer();
  IPCServer(const IPCServer&) = delete;
  IPCServer& operator=(const IPCServer&) = delete;

  void register_handler(callback_fun handler) { handler_ = handler; }

 private:
  void waitMessage();

  std::unique_ptr<zmq::context_t> ptr_context_;
  std::unique_ptr<zmq::socket_t> ptr_socket_;
  std::atomic_bool b_running_{false};
  std::unique_ptr<std::thread> ptr_thread_;
  std::atomic<callback_fun> handler_{nullptr};
};

// The request end, a later instance only. Sending and the wait for the reply are bounded (the timings'
// answer limit).
class IPCClient {
 public:
  // Connects to the endpoint; throws zmq::error_t when that fails.
  explicit IPCClient(const std::string& endpoint);
  IPCClient(const IPCClient&) = delete;
  IPCClient& operator=(const IPCClient&) = delete;

  // True when the reply came; false when the send or the reply timed out.
  bool send_message(const std::string& message);

 private:
  std::unique_ptr<zmq::context_t> ptr_context_;
  std::unique_ptr<zmq::socket_t> ptr_socket_;
};

}  // namespace utility

// Creates the server, once more after 2 s when the first try fails; null, after both ERROR lines, when the
// second fails too. Main thread.
std::unique_ptr<utility::IPCServer> CreateIPCServer();

// Where a forwarded command line goes, on the UI thread; the UI application installs its handler.
void SetCommandLineHandler(std::function<void(const std::string&)> handler);

// The server's handler: posts the line to TID_UI, where the installed command-line handler runs.
void process_ipc_handler(const std::string& line);

#endif  // VONMIRGOV_DLL_VONMIRGOV_DLL_LINUX_SINGLE_INSTANCE_H_
