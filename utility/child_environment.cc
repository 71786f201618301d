/*
 * Gives child processes the environment without the changes this process made for itself. An
 * OwnEnvironmentChanges takes a snapshot when built, so it must exist before the changes, and Keep
 * records what differs by then in a process-wide map under a lock. A ChildEnvironment built later
 * copies the current variables but puts the recorded old values back.
 */
#include "utility/child_environment.h"

#include <mutex>

extern char** environ;

namespace utility {
namespace {

std::map<std::string, std::string> CurrentEnvironment() {
  std::map<std::string, std::string> values;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    if (equals != std::string::npos)
      values.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return values;
}

std::mutex g_own_lock;
// Name: the value before it became the process's own (nullopt: absent). The first record of a name holds.
std::map<std::string, std::optional<std::string>>& OwnVariables() {
  // Never deleted, so it stays usable while static objects are destroyed at exit.
  static auto* own = new std::map<std::string, std::optional<std::string>>;
  return *own;
}

}  // namespace

OwnEnvironmentChanges::OwnEnvironmentChanges() : before_(CurrentEnvironment()) {}

void OwnEnvironmentChanges::Keep() {
  const std::map<std::string, std::string> after = CurrentEnvironment();
  std::lock_guard<std::mutex> lock(g_own_lock);
  for (const auto& entry : after) {
    auto old = before_.find(entry.first);
    // A variable that was absent is recorded as nullopt, which keeps it out of the child; emplace
    // leaves an earlier record untouched.
    if (old == before_.end())
      OwnVariables().emplace(entry.first, std::nullopt);
    else if (old->second != entry.second)
      OwnVariables().emplace(entry.first, old->second);
  }
  for (const auto& entry : before_) {
    if (!after.count(entry.first))
      OwnVariables().emplace(entry.first, entry.second);
  }
}

ChildEnvironment::ChildEnvironment() {
  std::lock_guard<std::mutex> lock(g_own_lock);
  const auto& own = OwnVariables();
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string text = *entry;
    if (!own.count(text.substr(0, text.find('='))))
      entries_.push_back(text);
  }
  for (const auto& entry : own) {
    if (entry.second)
      entries_.push_back(entry.first + "=" + *entry.second);
  }
  // Pointers are taken only once entries_ is complete, as a growing vector would move the strings
  // they point into.
  for (std::string& entry : entries_)
    pointers_.push_back(&entry[0]);
  pointers_.push_back(nullptr);
}

}  // namespace utility
