/*
 * Checks how a command line is split into program, switches and arguments, and how it is put
 * together again. Join and Switches turn the results into short strings, so that a row of the
 * table can state a whole outcome. Parsed and appended switches are visible in two ways: the map
 * has one value for each name, while the argument vector keeps each entry in order, duplicates
 * included.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "include/cef_command_line.h"

namespace {

// The brackets keep item borders visible: "a b" as one item gives [a b], as two it gives [a][b].
std::string Join(const std::vector<CefString>& items) {
  std::string joined;
  for (const CefString& item : items)
    joined += "[" + item.ToString() + "]";
  return joined;
}

// The map sorts by name and an empty value prints as "name=;", so a flag and a switch with an
// empty value look alike here.
std::string Switches(const CefRefPtr<CefCommandLine>& line) {
  CefCommandLine::SwitchMap switches;
  line->GetSwitches(switches);
  std::string joined;
  for (const auto& entry : switches)
    joined += entry.first.ToString() + "=" + entry.second.ToString() + ";";
  return joined;
}

TEST(CefCommandLineTest, ParsesSwitchesValuesAndArguments) {
  struct Case {
    const char* name;
    std::vector<const char*> argv;
    const char* switches;   // the switch map
    const char* arguments;  // GetArguments
    const char* argv_back;  // GetArgv
  };
  // Names keep their case, so Lang and lang are two switches, and the capital sorts first. A
  // single dash is an argument, and "--" is put back before the arguments only when there are both
  // switches and arguments.
  const Case cases[] = {
      {"program only", {"/bin/app"}, "", "", "[/bin/app]"},
      {"flag and values",
       {"/bin/app", "--type=renderer", "--no-sandbox", "--url=http://h/p?a=b=c"},
       "no-sandbox=;type=renderer;url=http://h/p?a=b=c;",
       "",
       "[/bin/app][--type=renderer][--no-sandbox][--url=http://h/p?a=b=c]"},
      {"one dash and an empty value",
       {"app", "-single", "--empty="},
       "empty=;single=;",
       "",
       "[app][--single][--empty=]"},
      {"arguments among switches move after them",
       {"app", "file1", "--a=1", "-", "file2"},
       "a=1;",
       "[file1][-][file2]",
       "[app][--a=1][--][file1][-][file2]"},
      {"after a lone double dash all are arguments",
       {"app", "--x", "--", "--y=2", "z"},
       "x=;",
       "[--y=2][z]",
       "[app][--x][--][--y=2][z]"},
      {"a duplicate keeps both entries, the last value wins",
       {"app", "--lang=en", "--lang=zh", "--Lang=fr"},
       "Lang=fr;lang=zh;",
       "",
       "[app][--lang=en][--lang=zh][--Lang=fr]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
    line->InitFromArgv(static_cast<int>(c.argv.size()), c.argv.data());
    EXPECT_EQ(c.switches, Switches(line));
    CefCommandLine::ArgumentList arguments;
    line->GetArguments(arguments);
    EXPECT_EQ(c.arguments, Join(arguments));
    std::vector<CefString> argv;
    line->GetArgv(argv);
    EXPECT_EQ(c.argv_back, Join(argv));
    EXPECT_EQ(c.argv[0], line->GetProgram().ToString());

    // What GetArgv gives parses to the same line.
    std::vector<std::string> again_strings;
    // The strings are all stored before any c_str is taken, because a growing vector may move them
    // and leave earlier pointers dangling.
    for (const CefString& arg : argv)
      again_strings.push_back(arg.ToString());
    std::vector<const char*> again;
    for (const std::string& arg : again_strings)
      again.push_back(arg.c_str());
    CefRefPtr<CefCommandLine> reparsed = CefCommandLine::CreateCommandLine();
    reparsed->InitFromArgv(static_cast<int>(again.size()), again.data());
    EXPECT_EQ(Switches(line), Switches(reparsed));
  }
}

TEST(CefCommandLineTest, AppendedSwitchesKeepOrderAndDuplicates) {
  CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
  const char* argv[] = {"app", "--touch-events=enabled", "page"};
  line->InitFromArgv(3, argv);
  line->AppendSwitch("disable-gpu");
  line->AppendSwitchWithValue("enable-media-stream", "1");
  line->AppendSwitchWithValue("touch-events", "enabled");
  line->AppendSwitchWithValue("touch-events", "");
  line->AppendArgument("second page");
  line->AppendSwitch("");  // no name: ignored
  EXPECT_TRUE(line->HasSwitch("disable-gpu"));
  EXPECT_FALSE(line->HasSwitch("Disable-gpu"));
  EXPECT_EQ("1", line->GetSwitchValue("enable-media-stream").ToString());
  // The last entry for the name wins, even with an empty value. A missing switch reads as empty
  // too, so HasSwitch is needed to tell the two apart.
  EXPECT_EQ("", line->GetSwitchValue("touch-events").ToString());
  EXPECT_EQ("", line->GetSwitchValue("missing").ToString());
  // Arguments go behind "--" in the order they were added, and one with a space is quoted so that
  // it stays one item.
  EXPECT_EQ(
      "app --touch-events=enabled --disable-gpu --enable-media-stream=1 --touch-events=enabled --touch-events= -- "
      "page \"second page\"",
      line->GetCommandLineString().ToString());

  line->PrependWrapper("gdb --args");
  std::vector<CefString> wrapped;
  line->GetArgv(wrapped);
  EXPECT_EQ("gdb", wrapped[0].ToString());
  // The wrapper is split at its space into two items, gdb and --args, which moves the program from
  // index 0 to 2.
  EXPECT_EQ("app", wrapped[2].ToString());

  CefRefPtr<CefCommandLine> from_string = CefCommandLine::CreateCommandLine();
  // Quotes group the words and are then removed, also when they begin in the middle of an item as
  // in --name="a b".
  from_string->InitFromString("\"/opt/my app/run\" --name=\"a b\" x");
  EXPECT_EQ("/opt/my app/run", from_string->GetProgram().ToString());
  EXPECT_EQ("a b", from_string->GetSwitchValue("name").ToString());
  EXPECT_TRUE(from_string->HasArguments());
}

}  // namespace
