// What the process sets in its environment at its start for itself stays its own: the programs it starts,
// whichever road, get those variables as they were before, and everything else as it is.
#include "utility/child_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "utility/process_runner.h"
#include "utility/process_seam.h"

namespace utility {
namespace {

// Each run its own names: a name, once the process's own, stays so.
std::string NamePrefix() {
  static int run = 0;
  // The process id keeps parallel test processes apart and the counter keeps repeats within one
  // process apart: the first call in process 812 gives CHILD_ENVIRONMENT_TEST_812_1_.
  return "CHILD_ENVIRONMENT_TEST_" + std::to_string(getpid()) + "_" + std::to_string(++run) + "_";
}

// Parses the output of env. A file that can't be opened gives an empty map, so its variables then
// read as unset.
std::map<std::string, std::string> ReadEnvironment(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // Cutting at the first "=" keeps later ones in the value: "A=b=c" gives "A" and "b=c". A line
    // without "=", such as the rest of a multi-line value, is skipped.
    const size_t equals = line.find('=');
    if (equals != std::string::npos)
      values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// Gives a missing name a visible marker, so that unset and set-but-empty compare as different.
std::string ValueIn(const std::map<std::string, std::string>& values, const std::string& name) {
  auto found = values.find(name);
  return found == values.end() ? "(unset)" : found->second;
}

TEST(ChildEnvironmentTest, ProgramsStartedGetTheOwnVariablesAsTheyWereAndTheRestAsItIs) {
  char pattern[] = "/tmp/child_environment_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  const std::string dir = pattern;
  const std::string prefix = NamePrefix();
  const std::string added = prefix + "ADDED", changed = prefix + "CHANGED", removed = prefix + "REMOVED",
                    untouched = prefix + "UNTOUCHED", later = prefix + "LATER";
  // These three must be set before OwnEnvironmentChanges is constructed: they are the earlier
  // state that started programs should get back.
  setenv(changed.c_str(), "as started", 1);
  setenv(removed.c_str(), "as started", 1);
  setenv(untouched.c_str(), "as started", 1);
  {
    // Covers the three kinds of change, an addition, an overwrite and a removal, between
    // construction and Keep(), which makes them the process's own.
    OwnEnvironmentChanges start;
    setenv(added.c_str(), "own", 1);
    setenv(changed.c_str(), "own", 1);
    unsetenv(removed.c_str());
    start.Keep();
  }
  // Changed after the start: not the process's own.
  setenv(later.c_str(), "later", 1);

  const struct {
    const char* road;
    std::function<bool(const std::string& file)> start;
  } kRoads[] = {
      {"run",
       [](const std::string& file) {
         return RunProcess({"/bin/sh", "-c", "env > '" + file + "'"}).Succeeded();
       }},
      {"detached",
       [](const std::string& file) {
         // The output is written under another name and then moved, so the file appears under its
         // final name only when complete. The wait below checks just for existence and would
         // otherwise read a half-written list.
         return RealProcessSeam().StartDetached(
             {"/bin/sh", "-c", "env > '" + file + ".part' && mv '" + file + ".part' '" + file + "'"});
       }},
  };
  const struct {
    const std::string& name;
    const char* child;  // what the started program sees
    const char* own;    // what the process keeps
  } kVariables[] = {
      {added, "(unset)", "own"},          {changed, "as started", "own"},
      {removed, "as started", "(unset)"}, {untouched, "as started", "as started"},
      {later, "later", "later"},
  };
  for (const auto& road : kRoads) {
    SCOPED_TRACE(road.road);
    const std::string file = dir + "/" + road.road;
    ASSERT_TRUE(road.start(file));
    // A detached start returns without the program's result, so the test polls for its file. The
    // deadline turns a program that never writes into failed expectations rather than a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (access(file.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::map<std::string, std::string> child = ReadEnvironment(file);
    for (const auto& variable : kVariables) {
      EXPECT_EQ(variable.child, ValueIn(child, variable.name)) << variable.name;
      // getenv returns null for a removed variable, and a std::string can't be built from null,
      // hence the marker in the next line.
      const char* own = getenv(variable.name.c_str());
      EXPECT_EQ(variable.own, std::string(own ? own : "(unset)")) << variable.name;
    }
    // PATH was not touched by the test, so it shows that variables from outside are passed on as
    // well.
    EXPECT_EQ(ValueIn(child, "PATH"), std::string(getenv("PATH")));
  }
  for (const std::string& name : {added, changed, removed, untouched, later})
    unsetenv(name.c_str());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace utility
