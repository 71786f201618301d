// The local store of a manager under the engine's data path: one JSON file per user, rewritten whole after
// each change (the stand-in's stores stay small).

#include <filesystem>
#include <fstream>
#include <sstream>

#include "log.h"
#include "manager_core.h"
#include "record_fields.h"
#include "util.h"

namespace ostrel {
namespace yorb {
namespace impl {

namespace {

constexpr int kStoreVersion = 1;

// A user id names a folder: anything but letters, digits, "-" and "_" is replaced, so that no id reaches
// outside the data path.
std::string FolderName(const std::string& uid) {
  std::string name = uid.empty() ? "_" : uid;
  for (char& c : name) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
    if (!plain)
      c = '_';
  }
  return name;
}

}  // namespace

void ManagerCore::Load() {
  std::string data_path = engine_->settings().data_path;
  if (data_path.empty())
    return;
  store_path_ = data_path + "/davidi/" + FolderName(user_.uid) + "/store.json";
  std::ifstream in(store_path_, std::ios::binary);
  if (!in)
    return;
  std::stringstream text;
  text << in.rdbuf();
  rapidjson::Document doc;
  doc.Parse(text.str().c_str(), text.str().size());
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("version") || !doc["version"].IsInt() ||
      doc["version"].GetInt() != kStoreVersion) {
    Log(OVX_LOG_ERROR, "the local store of " + user_.uid + " cannot be read; starting empty");
    // Kept aside rather than overwritten by the next save: what it held may still be read by hand.
    std::error_code ec;
    std::filesystem::rename(store_path_, store_path_ + ".unreadable-" + std::to_string(NowMs()), ec);
    if (std::shared_ptr<OVXEngineListener> listener = engine_->listener()) {
      listener->OnDBError(user_, ClientError(OVX_ERR_CODE_FILE, "the local store cannot be read"));
    }
    return;
  }
  FieldReader reader(doc);
  std::vector<OVXConversation> convs;
  std::vector<OVXMessage> msgs;
  std::vector<OVXGroupMember> members;
  reader("next_localid", next_localid_);
  reader("store_key", store_key_);
  reader("conversations", convs);
  reader("messages", msgs);
  reader("members", members);
  std::vector<std::string> uncounted;
  reader("uncounted", uncounted);
  uncounted_.insert(uncounted.begin(), uncounted.end());
  for (const OVXConversation& conv : convs)
    convs_[conv.cid] = conv;
  for (const OVXMessage& msg : msgs) {
    auto kept = std::make_unique<OVXMessage>(msg);
    // A send that a quit or a kill cut short was never answered: it failed, so that the user may send it again.
    if (kept->status == SEND_STATUS_SENDING) {
      kept->status = SEND_STATUS_SEND_FAIL;
      dirty_ = true;
    }
    msgs_[msg.cid].push_back(std::move(kept));
  }
  for (const OVXGroupMember& member : members)
    members_[member.cid].push_back(member);
  Log(OVX_LOG_INFO, "local store of " + user_.uid + " loaded: " + std::to_string(convs.size()) + " conversations");
}

void ManagerCore::Save() {
  if (!dirty_ || store_path_.empty())
    return;
  dirty_ = false;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
  FieldWriter writer(&json);
  std::vector<OVXConversation> convs;
  std::vector<OVXMessage> msgs;
  std::vector<OVXGroupMember> members;
  for (const auto& entry : convs_)
    convs.push_back(entry.second);
  for (const auto& entry : msgs_) {
    for (const auto& msg : entry.second)
      msgs.push_back(*msg);
  }
  for (const auto& entry : members_)
    members.insert(members.end(), entry.second.begin(), entry.second.end());
  json.StartObject();
  writer("version", kStoreVersion);
  writer("next_localid", next_localid_);
  writer("store_key", store_key_);
  writer("conversations", convs);
  writer("messages", msgs);
  writer("members", members);
  writer("uncounted", std::vector<std::string>(uncounted_.begin(), uncounted_.end()));
  json.EndObject();

  std::error_code ec;
  MakePrivateDirectories(std::filesystem::path(store_path_).parent_path().string());
  std::string temp = store_path_ + ".tmp";
  if (!WritePrivateFile(temp, buffer.GetString(), buffer.GetSize())) {
    Log(OVX_LOG_ERROR, "the local store of " + user_.uid + " cannot be written");
    return;
  }
  std::filesystem::rename(temp, store_path_, ec);
  if (ec)
    Log(OVX_LOG_ERROR, "the local store of " + user_.uid + " cannot be replaced");
}

}  // namespace impl
}  // namespace yorb
}  // namespace ostrel
