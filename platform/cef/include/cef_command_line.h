// A process's command line: the program, switches ("--name" or "--name=value", also with one dash) and
// arguments. Switch names are case-sensitive. A switch given twice keeps both entries in the argument vector, in
// order, and GetSwitchValue gives the last value. After a lone "--" everything is an argument.
#ifndef CEF_INCLUDE_CEF_COMMAND_LINE_H_
#define CEF_INCLUDE_CEF_COMMAND_LINE_H_

#include <map>
#include <mutex>
#include <vector>

#include "include/cef_base.h"

class CefCommandLine : public CefBaseRefCounted {
 public:
  typedef std::vector<CefString> ArgumentList;
  typedef std::map<CefString, CefString> SwitchMap;

  static CefRefPtr<CefCommandLine> CreateCommandLine();
  // The browser process's command line, as CefInitialize received it; read-only. Null before that.
  static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

  bool IsValid() const { return true; }
  bool IsReadOnly() const { return read_only_; }
  CefRefPtr<CefCommandLine> Copy() const;

  void InitFromArgv(int argc, const char* const* argv);
  // Splits at spaces; double quotes group.
  void InitFromString(const CefString& command_line);
  void Reset();

  void GetArgv(std::vector<CefString>& argv) const;
  // The argument vector joined by spaces; an entry with a space is double-quoted.
  CefString GetCommandLineString() const;
  CefString GetProgram() const { return program_; }
  void SetProgram(const CefString& program);

  bool HasSwitches() const { return !switches_.empty(); }
  bool HasSwitch(const CefString& name) const { return switches_.count(name) != 0; }
  // Empty for a switch without a value and for a missing one.
  CefString GetSwitchValue(const CefString& name) const;
  void GetSwitches(SwitchMap& switches) const { switches = switches_; }
  void AppendSwitch(const CefString& name);
  void AppendSwitchWithValue(const CefString& name, const CefString& value);

  bool HasArguments() const { return !arguments_.empty(); }
  void GetArguments(ArgumentList& arguments) const { arguments = arguments_; }
  void AppendArgument(const CefString& argument);
  // Puts `wrapper` (split at spaces) before the program, as "gdb --args" would.
  void PrependWrapper(const CefString& wrapper);

 private:
  friend class CefCommandLineAccess;
  CefCommandLine() = default;
  void ParseArgs(const std::vector<std::string>& args);

  CefString program_;
  std::vector<CefString> wrappers_;
  std::vector<CefString> switch_entries_;  // as they stand in the argument vector, duplicates included
  SwitchMap switches_;
  ArgumentList arguments_;
  bool read_only_ = false;

  IMPLEMENT_REFCOUNTING(CefCommandLine);
};

#endif  // CEF_INCLUDE_CEF_COMMAND_LINE_H_
