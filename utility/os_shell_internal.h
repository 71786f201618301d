#ifndef UTILITY_OS_SHELL_INTERNAL_H_
#define UTILITY_OS_SHELL_INTERNAL_H_

#include <string>
#include <vector>

// The steps behind utility::OsShell, apart so that tests can run them with their own directories
// and texts.
namespace utility {
namespace os_shell_internal {

// Target of /proc/self/exe; false when it cannot be read.
bool ReadExecutablePath(std::string* path);
// Text before the last "/", or "" when there is none.
std::string DirectoryOf(const std::string& path);

// Starts argv[0] with exactly these arguments (no shell in between; a name without "/" is looked up on
// PATH) and waits for it to end.
// Returns the wait status, or -1 with errno set when the program could not be started.
int RunAndWait(const std::vector<std::string>& argv);

// Runs opener_dir + "/corvel_shell" with the padded base64 of target as its only argument.
void RunOpener(const std::string& opener_dir, const std::string& target);
// The same, started through the process seam's detached start and not waited for; false when it did not start.
bool StartOpener(const std::string& opener_dir, const std::string& target);
// The text an opener is given for a folder: path cut after its last "/", or path whole without one.
std::string FolderOf(const std::string& path);

// Package architecture name for a uname machine name.
std::string MachineCodeFor(const std::string& machine);

// Value of a "KEY=" line of an os-release text, up to the end of its line; "" when the line is missing.
std::string OsReleaseValue(const std::string& text, const std::string& key);

}  // namespace os_shell_internal
}  // namespace utility

#endif  // UTILITY_OS_SHELL_INTERNAL_H_
