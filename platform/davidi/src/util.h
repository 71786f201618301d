#ifndef DAVIDI_SRC_UTIL_H_
#define DAVIDI_SRC_UTIL_H_

#include <cstdint>
#include <string>
#include <vector>

#include "davidi/ovx_types.h"

namespace ostrel {
namespace yorb {
namespace impl {

int64_t NowMs();

OVXError ClientError(int32_t code, const std::string& reason);
OVXError ServerError(int32_t code, const std::string& reason);

// The one-to-one cid: both ids, the smaller first (numerically when both are numbers), joined by ":".
std::string SingleCid(const std::string& uid1, const std::string& uid2);

// Character positions (Unicode code points) of every case-insensitive (ASCII) match of `keyword` in `text`.
std::vector<std::pair<int64_t, int64_t>> FindMatches(const std::string& text, const std::string& keyword);

bool ParseInt64(const std::string& text, int64_t* value);

// The user's data is the owner's alone: missing directories are made 0700, written files 0600 (also one that
// an earlier run left readable). False when the file cannot be written in full.
void MakePrivateDirectories(const std::string& dir);
bool WritePrivateFile(const std::string& path, const char* data, size_t size);

// A folder of the temporary folder that this process made for itself: removed, with what it holds, when the process
// ends (not when a child forked from it does).
void RemoveAtExit(const std::string& dir);

std::vector<std::string> Uids(const std::vector<OVXUserId>& ids);

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_UTIL_H_
