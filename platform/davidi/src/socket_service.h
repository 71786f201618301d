#ifndef DAVIDI_SRC_SOCKET_SERVICE_H_
#define DAVIDI_SRC_SOCKET_SERVICE_H_

// The IM server behind a ZeroMQ ROUTER socket on 127.0.0.1, for the engines of other processes. Each
// link of a connection signs in as one user and then acts only as that user. A malformed frame, a frame of another
// version or an unknown call ends that connection (one log line, a "closed" frame, nothing more read from it);
// frames above the size limit are dropped by the socket with their connection. A file comes in pieces, one file
// per link at a time, into the server's own upload folder, and goes into the media store once whole; the pieces
// of a link or connection that ends go with it. With a data folder, every call
// that changes the server is appended to a journal and synced before its answer or its events leave (a call
// that cannot be written fails), and the journal is replayed at start.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zmq {
class socket_t;
}

namespace ostrel {
namespace yorb {
namespace impl {

class Server;
class RemoteSession;

class SocketService {
 public:
  // `port` 0 lets the system pick one. `data_dir` empty keeps nothing across runs: uploads land in a folder of
  // the service's own in the temporary folder, removed with the service.
  SocketService(Server& server, int port, const std::string& data_dir);
  ~SocketService();
  SocketService(const SocketService&) = delete;
  SocketService& operator=(const SocketService&) = delete;

  // Replays the journal and binds; false with `why` when either fails.
  bool Start(std::string* why);
  // "tcp://127.0.0.1:<port>" once started.
  std::string endpoint() const { return endpoint_; }
  // Serves on a thread of its own until Stop or destruction.
  void RunInBackground();
  // Serves on the calling thread until Stop.
  void Run();
  void Stop();

  // What one call runs with (defined with the calls).
  struct Context;
  // A link's file on its way in, in the server's own upload folder.
  struct PartialUpload {
    std::string path;
    int64_t size = 0;
    int64_t received = 0;
    // Removes the file and forgets the upload.
    void Discard();
  };

  // Queues a frame for a connection; the loop sends it once what it answers is synced. Any thread.
  void Queue(const std::string& identity, std::string frame);

 private:
  struct Incoming {
    std::string identity;
    std::string frame;
    std::string bytes;
  };

  void Handle(const Incoming& incoming);
  void Close(const std::string& identity, const std::string& why);
  // Ends the sessions of one connection; how many there were.
  size_t EndSessions(const std::string& identity);
  bool Dispatch(Context& context, const std::string& call, const std::string& frame, std::string* answer_fields);
  // Appends one line; false (with nothing of it left) when it cannot be written whole.
  bool Journal(const std::string& line);
  // Cuts the journal back to `size` bytes; the server ends when it cannot.
  void CutJournal(off_t size);
  void Replay();
  void Flush();
  void Wake();

  Server& server_;
  int port_;
  std::string data_dir_;
  std::string upload_dir_;
  std::string endpoint_;
  std::string wake_address_;
  std::string monitor_address_;
  std::unique_ptr<zmq::socket_t> router_;
  std::unique_ptr<zmq::socket_t> monitor_;
  std::unique_ptr<zmq::socket_t> wake_in_;
  std::mutex wake_mutex_;
  std::unique_ptr<zmq::socket_t> wake_out_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::thread::id loop_thread_;

  int journal_fd_ = -1;
  off_t journal_size_ = 0;
  // Written since the last sync.
  bool journal_unsynced_ = false;
  // By connection identity and link: the engines of one process share a connection.
  std::map<std::pair<std::string, int64_t>, std::shared_ptr<RemoteSession>> sessions_;
  std::set<std::string> closed_;
  // By connection identity and link, as the sessions; removed with their sessions.
  std::map<std::pair<std::string, int64_t>, PartialUpload> uploads_;

  std::mutex out_mutex_;
  std::vector<std::pair<std::string, std::string>> out_;
};

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_SOCKET_SERVICE_H_
