#include "page_engine_environment.h"

#include <stdlib.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace cef_internal {
namespace {

const char kChromiumFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
const char kRemoteDebugging[] = "QTWEBENGINE_REMOTE_DEBUGGING";
const char kGlIntegration[] = "QT_XCB_GL_INTEGRATION";
const char kProcessPerSite[] = "--process-per-site";
const int kMaxPort = 65535;

std::atomic<bool> g_set{false};

std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  std::istringstream in(text ? text : "");
  for (std::string word; in >> word;)
    words.push_back(word);
  return words;
}

void AddWord(std::string* line, const std::string& word) {
  for (const std::string& known : Words(line->c_str())) {
    if (known == word)
      return;
  }
  if (!line->empty())
    *line += ' ';
  *line += word;
}

}  // namespace

bool PageEngineChosen() {
  const char* setting = getenv("VONMIR_WEB_BACKEND");
  return setting && std::string(setting) == "webengine";
}

// Xvfb or a remote display has only software GL, which the engine's GPU process cannot use.
bool DisplayHasDirectRendering() {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  int opcode = 0, event = 0, error = 0;
  const bool direct = XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
                      XQueryExtension(display, "DRI2", &opcode, &event, &error);
  XCloseDisplay(display);
  return direct;
}

void SetPageEngineEnvironment(int remote_debugging_port) {
  const bool direct_rendering = DisplayHasDirectRendering();
  const char* given = getenv(kChromiumFlags);
  std::string flags = given ? given : "";
  if (!direct_rendering)
    AddWord(&flags, "--disable-gpu");
  // The pages of one site (the client's own content, each trusted host) share one renderer process.
  AddWord(&flags, kProcessPerSite);
  setenv(kChromiumFlags, flags.c_str(), 1);
  if (remote_debugging_port > 0 && remote_debugging_port <= kMaxPort)
    setenv(kRemoteDebugging, ("127.0.0.1:" + std::to_string(remote_debugging_port)).c_str(), 1);
  else
    unsetenv(kRemoteDebugging);
  // Nothing draws with GL then, and without a GL integration Qt loads no GL driver either.
  if (!direct_rendering)
    setenv(kGlIntegration, "none", 0);
  // The engine sets this itself at its start, whatever it was: there already, with the engine's value, it is
  // only replaced by its equal then and the environment array stays where it is.
  setenv("force_s3tc_enable", "true", 1);
  g_set = true;
}

bool PageEngineEnvironmentSet() {
  return g_set;
}

}  // namespace cef_internal
