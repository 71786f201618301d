// Per-transfer paths for the encrypted copies of uploads and downloads in the signed-in user's directory.
#ifndef BIZ_IM_IM_FILE_TEMP_H_
#define BIZ_IM_IM_FILE_TEMP_H_

#include <string>

namespace biz {

// `dir`/<prefix>-XXXXXX/`name` in a new private directory of its own; empty when `dir` is empty, the
// directory cannot be made, or `name` (which may come from a peer's media id) is not a plain file name.
std::string UniqueTransferPath(const std::string& dir, const std::string& prefix, const std::string& name);

}  // namespace biz

#endif  // BIZ_IM_IM_FILE_TEMP_H_
