// The engine's processes as /proc shows them: the zygotes it starts, and the renderers forked from those.
#ifndef CEF_WEBENGINE_TESTS_ENGINE_PROCESSES_H_
#define CEF_WEBENGINE_TESTS_ENGINE_PROCESSES_H_

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace webengine_testing {

// The process's state and parent from /proc/PID/stat; false when it is gone.
inline bool StateAndParent(const std::string& pid, char* state, int* parent) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  if (end == std::string::npos)
    return false;
  std::istringstream rest(text.substr(end + 2));
  rest >> *state >> *parent;
  return true;
}

inline bool DescendsFromUs(std::string pid) {
  for (int hops = 0; hops < 8; ++hops) {
    char state = 0;
    int parent = 0;
    if (!StateAndParent(pid, &state, &parent) || parent <= 1)
      return false;
    if (parent == getpid())
      return true;
    pid = std::to_string(parent);
  }
  return false;
}

// Calls `each(pid, parent)` for every live process of the engine below this one: a zombie is only a line in
// /proc until the engine reaps it. The engine's own children are its zygotes; the rest are renderers (which may
// keep a zygote's command line).
template <typename Each>
void ForEachEngineProcess(Each each) {
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    char state = 0;
    int parent = 0;
    if (name.rfind("QtWebEngine", 0) != 0 || !StateAndParent(pid, &state, &parent) || state == 'Z' ||
        !DescendsFromUs(pid))
      continue;
    each(pid, parent);
  }
  closedir(proc);
}

inline int EngineRenderers() {
  int renderers = 0;
  ForEachEngineProcess([&renderers](const std::string&, int parent) { renderers += parent != getpid() ? 1 : 0; });
  return renderers;
}

}  // namespace webengine_testing

#endif  // CEF_WEBENGINE_TESTS_ENGINE_PROCESSES_H_
