#ifndef DAVIDI_SRC_MEDIA_CODEC_H_
#define DAVIDI_SRC_MEDIA_CODEC_H_

// Media ids and the packed bodies of the media metadata requests.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ostrel {
namespace yorb {
namespace impl {

// "@" and the Base64url text of the MessagePack array [media type, sequence].
std::string MakeMediaId(int32_t media_type, int64_t sequence);
// The media type of a file, from the extension of its name.
int32_t MediaTypeForName(const std::string& name);

// Requests keyed by field number: getMeta {1 mediaId, 2 keys, 3 bizType}, setMeta {1 metaInfo, 2 mediaId,
// 3 bizType}; the reply of getMeta {1 mediaId, 2 metaInfo}.
bool DecodeGetMetaRequest(const std::vector<unsigned char>& body, std::string* media_id,
                          std::vector<std::string>* keys);
bool DecodeSetMetaRequest(const std::vector<unsigned char>& body, std::string* media_id,
                          std::map<std::string, std::string>* meta);
std::vector<unsigned char> EncodeGetMetaResponse(const std::string& media_id,
                                                 const std::map<std::string, std::string>& meta);

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_MEDIA_CODEC_H_
