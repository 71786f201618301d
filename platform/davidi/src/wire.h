#ifndef DAVIDI_SRC_WIRE_H_
#define DAVIDI_SRC_WIRE_H_

// The socket between a remote link and the server program. Every frame is one JSON object with "v" (the
// version); a call carries "id" and "call", its answer the same "id", an event "event". An upload is begun with
// its size, sent in pieces of kUploadMinChunkBytes to kUploadChunkBytes (each a second part of its call), and
// stored; the server takes files up to kMaxUploadBytes. Frames above kMaxFrameBytes never reach the reader: the
// socket drops the connection before it allocates them.

#include <cstdint>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "record_fields.h"
#include "server_link.h"

namespace ostrel {
namespace yorb {
namespace impl {

constexpr int kWireVersion = 1;
constexpr int64_t kMaxFrameBytes = 64 * 1024 * 1024;
constexpr int64_t kUploadChunkBytes = 4 * 1024 * 1024;
constexpr int64_t kUploadMinChunkBytes = 64 * 1024;
constexpr int64_t kMaxUploadBytes = int64_t{4} * 1024 * 1024 * 1024;

template <typename V, typename T>
void Fields(V& v, T& x, SyncPackage*) {
  v("topic", x.topic);
  v("biz_type", x.biz_type);
  v("datas", x.datas);
  v("extend", x.extend);
  v("with_ack", x.with_ack);
}
template <typename V, typename T>
void Fields(V& v, T& x, SyncAckRecord*) {
  v("uid", x.uid);
  v("biz_type", x.biz_type);
  v("success", x.success);
  v("reason", x.reason);
}
template <typename V, typename T>
void Fields(V& v, T& x, ConvView*) {
  v("conv", x.conv);
  v("members", x.members);
}
template <typename V, typename T>
void Fields(V& v, T& x, ConvEvent*) {
  v("kind", x.kind);
  v("view", x.view);
  v("added", x.added);
  v("removed", x.removed);
  v("updated", x.updated);
}
template <typename V, typename T>
void Fields(V& v, T& x, GroupChange*) {
  v("kind", x.kind);
  v("operator_nick", x.operator_nick);
  v("cid", x.cid);
  v("text", x.text);
  v("users", x.users);
  v("nicks", x.nicks);
  v("permission", x.permission);
  v("duration", x.duration);
}
template <typename V, typename T>
void Fields(V& v, T& x, SentMessage*) {
  v("mid", x.mid);
  v("created_at", x.created_at);
  v("receiver_count", x.receiver_count);
}
template <typename V, typename T>
void Fields(V& v, T& x, MessagePage*) {
  v("msgs", x.msgs);
  v("has_more", x.has_more);
}
template <typename V, typename T>
void Fields(V& v, T& x, Snapshot*) {
  v("convs", x.convs);
  v("messages", x.messages);
  v("pending_sync", x.pending_sync);
}

// Builds one frame: `fill` writes its fields after "v".
template <typename F>
std::string EncodeFrame(F fill) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
  FieldWriter writer(&json);
  json.StartObject();
  writer("v", kWireVersion);
  fill(writer);
  json.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Parses one frame; false unless it is a JSON object of this version.
inline bool DecodeFrame(const std::string& text, rapidjson::Document* doc) {
  doc->Parse(text.data(), text.size());
  if (doc->HasParseError() || !doc->IsObject())
    return false;
  auto version = doc->FindMember("v");
  return version != doc->MemberEnd() && version->value.IsInt() && version->value.GetInt() == kWireVersion;
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel

#endif  // DAVIDI_SRC_WIRE_H_
