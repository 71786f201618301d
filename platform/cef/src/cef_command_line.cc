/*
 * Keeps switches in two forms: a map for lookup and an ordered list of entries for writing them
 * out. Both argv and single-string input end in ParseArgs, which clears the object and feeds the
 * Append methods; GetArgv joins wrappers, program, switches and arguments in that order. The
 * process-wide line is a read-only copy behind a mutex, and the mutators leave a read-only line
 * unchanged.
 */
#include "include/cef_command_line.h"

#include <atomic>
#include <string>

#include "cef_command_line_access.h"

namespace {

std::mutex g_global_mutex;
CefRefPtr<CefCommandLine> g_global;

// Splits at spaces outside double quotes and drops the quotes: a "b c"d gives a and b cd. `have`
// records that a part has begun, so "" yields an empty part while repeated spaces yield none.
std::vector<std::string> SplitQuoted(const std::string& text) {
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false, have = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      have = true;
    } else if (c == ' ' && !quoted) {
      if (have)
        parts.push_back(current);
      current.clear();
      have = false;
    } else {
      current.push_back(c);
      have = true;
    }
  }
  if (have)
    parts.push_back(current);
  return parts;
}

std::string Quote(const std::string& arg) {
  return arg.find(' ') == std::string::npos ? arg : "\"" + arg + "\"";
}

}  // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() {
  return new CefCommandLine();
}

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  std::lock_guard<std::mutex> lock(g_global_mutex);
  return g_global;
}

void CefCommandLineAccess::SetGlobal(CefRefPtr<CefCommandLine> command_line) {
  CefRefPtr<CefCommandLine> global;
  if (command_line) {
    global = command_line->Copy();
    // Set after copying and before publishing, so no other thread gets a writable global. Later
    // changes to the caller's object do not reach it.
    global->read_only_ = true;
  }
  std::lock_guard<std::mutex> lock(g_global_mutex);
  g_global = global;
}

// Leaves `read_only_` out, so a copy of the global line can be changed.
CefRefPtr<CefCommandLine> CefCommandLine::Copy() const {
  CefRefPtr<CefCommandLine> copy = CreateCommandLine();
  copy->program_ = program_;
  copy->wrappers_ = wrappers_;
  copy->switch_entries_ = switch_entries_;
  copy->switches_ = switches_;
  copy->arguments_ = arguments_;
  return copy;
}

void CefCommandLine::ParseArgs(const std::vector<std::string>& args) {
  if (read_only_)
    return;
  // Also clears the wrappers, so they must be prepended after parsing.
  Reset();
  if (args.empty())
    return;
  program_ = args[0];
  bool switches_done = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (switches_done) {
      AppendArgument(arg);
      continue;
    }
    if (arg == "--") {
      switches_done = true;
      continue;
    }
    size_t dashes = arg.compare(0, 2, "--") == 0 ? 2 : (arg.size() > 1 && arg[0] == '-' ? 1 : 0);
    if (dashes == 0 || arg.size() == dashes) {
      AppendArgument(arg);
      continue;
    }
    // Only the first equals sign splits: --a=b=c is switch a with value b=c. A single dash works
    // too, and -x=1 is written back as --x=1. An empty name, as in --=1, is dropped by the Append
    // method.
    size_t equals = arg.find('=', dashes);
    if (equals == std::string::npos)
      AppendSwitch(arg.substr(dashes));
    else
      AppendSwitchWithValue(arg.substr(dashes, equals - dashes), arg.substr(equals + 1));
  }
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; argv && i < argc; ++i)
    args.push_back(argv[i] ? argv[i] : "");
  ParseArgs(args);
}

void CefCommandLine::InitFromString(const CefString& command_line) {
  ParseArgs(SplitQuoted(command_line.ToString()));
}

void CefCommandLine::Reset() {
  if (read_only_)
    return;
  program_.clear();
  wrappers_.clear();
  switch_entries_.clear();
  switches_.clear();
  arguments_.clear();
}

void CefCommandLine::GetArgv(std::vector<CefString>& argv) const {
  argv.clear();
  argv.insert(argv.end(), wrappers_.begin(), wrappers_.end());
  argv.push_back(program_);
  argv.insert(argv.end(), switch_entries_.begin(), switch_entries_.end());
  if (!arguments_.empty()) {
    // Keeps an argument that looks like a switch an argument when the line is parsed again.
    argv.push_back(CefString("--"));
    argv.insert(argv.end(), arguments_.begin(), arguments_.end());
  }
}

CefString CefCommandLine::GetCommandLineString() const {
  std::vector<CefString> argv;
  GetArgv(argv);
  std::string joined;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i)
      joined.push_back(' ');
    joined += Quote(argv[i].ToString());
  }
  return joined;
}

void CefCommandLine::SetProgram(const CefString& program) {
  if (!read_only_)
    program_ = program;
}

// A missing switch and one without a value both give an empty string.
CefString CefCommandLine::GetSwitchValue(const CefString& name) const {
  auto it = switches_.find(name);
  return it == switches_.end() ? CefString() : it->second;
}

void CefCommandLine::AppendSwitch(const CefString& name) {
  if (read_only_ || name.empty())
    return;
  switches_[name] = CefString();
  switch_entries_.push_back("--" + name.ToString());
}

void CefCommandLine::AppendSwitchWithValue(const CefString& name, const CefString& value) {
  if (read_only_ || name.empty())
    return;
  // On a repeated switch the last value wins in the map, while the entry list keeps every
  // occurrence.
  switches_[name] = value;
  switch_entries_.push_back("--" + name.ToString() + "=" + value.ToString());
}

void CefCommandLine::AppendArgument(const CefString& argument) {
  if (!read_only_)
    arguments_.push_back(argument);
}

void CefCommandLine::PrependWrapper(const CefString& wrapper) {
  if (read_only_)
    return;
  std::vector<std::string> parts = SplitQuoted(wrapper.ToString());
  // Inserted as a block at the front: "nice -n 5" before an existing gdb gives nice, -n, 5, gdb.
  wrappers_.insert(wrappers_.begin(), parts.begin(), parts.end());
}
