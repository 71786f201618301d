// Per-transfer paths for the encrypted copies of uploads and downloads in the signed-in user's directory.
#ifndef BIZ_IM_IM_FILE_TEMP_H_
#define BIZ_IM_IM_FILE_TEMP_H_

#include <string>

namespace biz {

// `dir`/<prefix>-XXXXXX/`name` in a new private directory of its own; empty when `dir` is empty, the
// directory cannot be made, or `name` (which may come from a peer's media id) is not a plain file name.
std::string UniqueTransferPath(const std::string& dir, const std::string& prefix, const std::string& name);
// Removes a path UniqueTransferPath gave, with its directory, once its transfer has ended; empty is ignored.
void RemoveTransferPath(const std::string& path);

// A new empty file beside `dest_path` for what is written there (utility::CreatePartPathBeside), empty when it
// cannot be made: the caller's file is replaced only by a whole one (PlaceFile), and a failure leaves it as
// it was.
std::string PartPathBeside(const std::string& dest_path);
// Renames `part` to `dest_path`; false (and `part` removed) when that fails.
bool PlaceFile(const std::string& part, const std::string& dest_path);

}  // namespace biz

#endif  // BIZ_IM_IM_FILE_TEMP_H_
