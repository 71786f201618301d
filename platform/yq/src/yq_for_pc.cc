// Stand-in of the usage-tracking SDK: it keeps each call it takes in its event file instead of uploading it.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "YQForPC.h"
#include "YQForPCTesting.h"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace {

// Keeps a record of every accepted SDK call as one JSON line in a local event file. The exported
// functions turn their texts into strings and take the lock of one process-wide State; while the
// SDK is started, AppendLocked picks the file's path, creates its directories and appends the
// line. Only crossinitYQPC works before a start, and finiYQPC ends acceptance again. The test
// controls at the end redirect, read back and delete the same file.
const char kEventFileName[] = "yqpc_events.log";

// Every access to the fields is made with mutex held. The mutex is not recursive, so code that
// already holds it uses the Locked helpers and never Event or RecordPath.
struct State {
  std::mutex mutex;
  bool started = false;
  std::string storage_dir;  // from crossinitYQPC
  std::string testing_dir;  // from the test controls; wins
  std::string upload_url;
};

// The function-local static is built on first use, and C++ makes that safe when several threads
// arrive at once.
State& GetState() {
  static State state;
  return state;
}

std::string Text(const char* text) {
  return text ? std::string(text) : std::string();
}

// Called with the state's lock held.
// Creates the missing directories of `dir`, each readable by its owner only.
void MakePrivateDirectories(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const std::filesystem::path& part : dir) {
    partial /= part;
    // Iterating an absolute path yields "/" first, so "/a/b" tries "/", "/a", "/a/b". Existing
    // directories are passed over and keep their mode; any other failure ends the walk silently,
    // and the open that follows then decides.
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return;
  }
}

// The first non-empty choice wins: testing_dir, storage_dir, $YQPC_LOG_DIR, then $HOME or /tmp
// with "/.yqpc/log" added. With HOME=/home/u and nothing else set, the result is
// /home/u/.yqpc/log/yqpc_events.log. It is worked out anew for each line, so a changed directory
// applies from the next call.
std::string RecordPathLocked(State& state) {
  std::string dir = state.testing_dir;
  if (dir.empty())
    dir = state.storage_dir;
  if (dir.empty()) {
    const char* env = getenv("YQPC_LOG_DIR");
    if (env && *env)
      dir = env;
  }
  if (dir.empty()) {
    const char* home = getenv("HOME");
    dir = std::string(home && *home ? home : "/tmp") + "/.yqpc/log";
  }
  return dir + "/" + kEventFileName;
}

// Called with the state's lock held, so lines from concurrent callers never interleave.
void AppendLocked(State& state, const char* function, const std::vector<std::string>& args) {
  // Builds the whole line in memory first, such as {"function":"finiYQPC","args":["0"]}. The
  // writer escapes newlines inside texts, so one record stays one line for ReadRecords.
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("function");
  writer.String(function);
  writer.Key("args");
  writer.StartArray();
  for (const std::string& arg : args)
    writer.String(arg.c_str(), static_cast<rapidjson::SizeType>(arg.size()));
  writer.EndArray();
  writer.EndObject();
  const std::filesystem::path path = RecordPathLocked(state);
  MakePrivateDirectories(path.parent_path());
  // The log names what the user did: readable by its owner only, also when an older run left it open.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  // The mode given to open counts only when the file is created, so an existing file needs this
  // call.
  fchmod(fd, 0600);
  std::string line = buffer.GetString();
  line += '\n';
  // write may take only part of the line: if 120 of 300 bytes go out, the next round sends the
  // other 180. An interrupted call is repeated; any other failure drops the rest.
  for (size_t done = 0; done < line.size();) {
    const ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// Events are taken only while the SDK runs.
int Event(const char* function, std::vector<std::string> args) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  // The check and the append share one lock, so finiYQPC cannot stop the SDK between them.
  if (!state.started)
    return -1;
  AppendLocked(state, function, args);
  return 0;
}

}  // namespace

extern "C" {

// A call while already started is accepted too and replaces storage_dir. A null or empty key is
// refused before any state changes, so a running SDK keeps running.
int crossinitYQPC(const char* app_key, const char* storage_dir, const char* app_version, const char* channel) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (Text(app_key).empty())
    return -1;
  // Set before the append, so that the start record itself already goes to the new directory.
  state.storage_dir = Text(storage_dir);
  state.started = true;
  AppendLocked(state, "crossinitYQPC", {Text(app_key), Text(storage_dir), Text(app_version), Text(channel)});
  return 0;
}

// Does not go through Event, because upload_url changes under the same lock and Event would try to
// take it a second time.
int setHttpUploadUrl(const char* url) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.started)
    return -1;
  state.upload_url = Text(url);
  AppendLocked(state, "setHttpUploadUrl", {state.upload_url});
  return 0;
}

// A second stop gets -1 and leaves no record. storage_dir is kept, so RecordPath still finds the
// file after the stop.
int finiYQPC(int flag) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.started)
    return -1;
  AppendLocked(state, "finiYQPC", {std::to_string(flag)});
  state.started = false;
  return 0;
}

// Only the name is required; a null value is recorded as an empty text.
int setGlobalProperty(const char* name, const char* value) {
  if (Text(name).empty())
    return -1;
  return Event("setGlobalProperty", {Text(name), Text(value)});
}

int updateUserAccountAndUserID(const char* account, const char* user_id) {
  return Event("updateUserAccountAndUserID", {Text(account), Text(user_id)});
}

int originalEvent(const char* event_id, const char* page, const char* arg1, const char* arg2, const char* arg3,
                  const char* properties) {
  if (Text(event_id).empty())
    return -1;
  return Event("originalEvent", {Text(event_id), Text(page), Text(arg1), Text(arg2), Text(arg3), Text(properties)});
}

int pageButtonClicked(const char* page, const char* button, const char* properties) {
  return Event("pageButtonClicked", {Text(page), Text(button), Text(properties)});
}

int customEvent(const char* page, const char* event, const char* properties) {
  return Event("customEvent", {Text(page), Text(event), Text(properties)});
}

int turnOnRealTimeDebug(const char* properties) {
  return Event("turnOnRealTimeDebug", {Text(properties)});
}

}  // extern "C"

namespace yqpc_testing {

// An empty `dir` lifts the override. Lines already written stay in the old file.
void SetRecordDirectory(const std::string& dir) {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.testing_dir = dir;
}

std::string RecordPath() {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return RecordPathLocked(state);
}

// The lock is held only while the path is worked out, not while reading. Lines that do not parse
// or lack the expected members are skipped, and a file that cannot be opened gives an empty list.
std::vector<Record> ReadRecords() {
  std::vector<Record> records;
  std::ifstream in(RecordPath(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    rapidjson::Document doc;
    doc.Parse(line.c_str(), line.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("function") || !doc["function"].IsString() ||
        !doc.HasMember("args") || !doc["args"].IsArray())
      continue;
    Record record;
    record.function = doc["function"].GetString();
    for (const auto& arg : doc["args"].GetArray())
      record.args.emplace_back(arg.GetString(), arg.GetStringLength());
    records.push_back(record);
  }
  return records;
}

// testing_dir survives, so a test's redirection stays in force and decides which file is removed.
// A file that does not exist is no error.
void Reset() {
  State& state = GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.started = false;
  state.storage_dir.clear();
  state.upload_url.clear();
  std::error_code ignored;
  std::filesystem::remove(RecordPathLocked(state), ignored);
}

}  // namespace yqpc_testing
