// The one way a file being written is named beside its destination: a rename then puts it in place whole.
#ifndef UTILITY_PART_FILE_H_
#define UTILITY_PART_FILE_H_

#include <sys/types.h>

#include <chrono>
#include <string>

namespace utility {

// A new empty file in the destination's folder, hidden and named ".part-XXXXXX" whatever the destination's
// own name (which may be as long as the file system allows), with the mode the umask gives a new file. Its
// descriptor (close-on-exec, read and write) and `*part_path`; -1 when it cannot be made.
int CreatePartBeside(const std::string& dest_path, std::string* part_path);
// The same, closed: its path, empty when it cannot be made.
std::string CreatePartPathBeside(const std::string& dest_path);

// Removes the files a client killed while writing left in `dir`: regular files named as CreatePartBeside names
// them, last written more than `older_than` ago. Anything else stays, links included; no sub-folder is entered.
// How many it removed.
int SweepStaleParts(const std::string& dir, std::chrono::seconds older_than);

// The process's umask, read without changing it.
mode_t CurrentUmask();

}  // namespace utility

#endif  // UTILITY_PART_FILE_H_
