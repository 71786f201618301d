// The pictures of a draft: what the box held besides its text when the user left a conversation or signed out.
// They move out of the pasted pictures' folder, which the next start sweeps, into a folder of the user's per
// conversation, and the conversation's local extension lists them; opening the conversation puts them back into
// the box.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "base/files/file_path.h"
#include "base/logging.h"
#include "biz/application/app_context.h"
#include "biz/im/im_conversation.h"
#include "include/wrapper/cef_helpers.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "utility/json_parse.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"

namespace client_zell {

namespace {

// The conversation's local extension that lists its draft's pictures, as a JSON array of paths ("[]" for none: the
// facade takes no empty value).
const char kDraftPicturesKey[] = "draft_pictures";
const char kDraftPicturesDirName[] = "draft_pictures";

// A draft holds no more pictures than this: a longer list read back is cut.
constexpr size_t kMostPictures = 50;

base::FilePath DraftPicturesRoot() {
  const base::FilePath user = biz::AppContext::Instance().app_current_user_data_path();
  return user.empty() ? user : user.Append(kDraftPicturesDirName);
}

// The folder of `cid`'s draft pictures: a conversation id names no path.
base::FilePath DraftFolder(const std::string& cid) {
  const base::FilePath root = DraftPicturesRoot();
  if (root.empty())
    return root;
  std::string name = cid.empty() ? "_" : cid;
  for (char& c : name) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!plain)
      c = '_';
  }
  return root.Append(name);
}

// A folder only the user may enter, made when missing; false when it cannot be had.
bool PrivateFolder(const base::FilePath& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder.value(), error);
  if (error)
    return false;
  for (base::FilePath step = folder; step.value().size() >= DraftPicturesRoot().value().size(); step = step.DirName()) {
    if (chmod(step.value().c_str(), 0700) != 0)
      return false;
  }
  return true;
}

std::string JsonList(const std::vector<std::string>& paths) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartArray();
  for (const std::string& path : paths)
    writer.String(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
  writer.EndArray();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// The paths of a listed draft that are files in `cid`'s folder: a list that names other files was not written
// here.
std::vector<std::string> ListedPictures(const std::string& cid, const std::string& json) {
  std::vector<std::string> paths;
  rapidjson::Document document;
  if (json.empty() || utility::ParseJson(json, document) != utility::JsonParseResult::kOk || !document.IsArray())
    return paths;
  const base::FilePath folder = DraftFolder(cid);
  for (const rapidjson::Value& item : document.GetArray()) {
    if (!item.IsString() || paths.size() >= kMostPictures)
      continue;
    const base::FilePath path(std::string(item.GetString(), item.GetStringLength()));
    std::error_code error;
    if (!path.ReferencesParent() && path.DirName() == folder && std::filesystem::is_regular_file(path.value(), error))
      paths.push_back(path.value());
  }
  return paths;
}

}  // namespace

bool ChatViewModel::IsDraftPicture(const std::string& path) {
  const base::FilePath root = DraftPicturesRoot();
  const base::FilePath file = base::FilePath::FromUTF8Unsafe(path);
  return !root.empty() && !file.ReferencesParent() && file.DirName().DirName() == root;
}

void ChatViewModel::keepDraftPictures(const std::string& cid, const std::vector<std::string>& pictures) {
  CEF_REQUIRE_UI_THREAD();
  const base::FilePath folder = DraftFolder(cid);
  if (cid.empty() || folder.empty())
    return;
  std::vector<std::string> kept;
  if (!pictures.empty() && PrivateFolder(folder)) {
    for (const std::string& picture : pictures) {
      if (kept.size() >= kMostPictures)
        break;
      const base::FilePath from = base::FilePath::FromUTF8Unsafe(picture);
      if (from.DirName() == folder) {
        kept.push_back(picture);
        continue;
      }
      // A picture dropped from the user's own files stays where it is; a pasted one leaves the swept folder.
      if (!IsPastedPicture(picture)) {
        kept.push_back(picture);
        continue;
      }
      const std::string to = folder.Append(from.BaseName()).value();
      // Unlike a rename, a link never replaces a file of that name.
      if (link(picture.c_str(), to.c_str()) != 0) {
        LOG(WARNING) << "a draft's pasted picture is not kept, errno=" << errno;
        continue;
      }
      unlink(picture.c_str());
      kept.push_back(to);
    }
  }
  // What the box no longer holds goes with it.
  const std::set<std::string> listed(kept.begin(), kept.end());
  std::vector<std::filesystem::path> dropped;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder.value(), error)) {
    if (!listed.count(entry.path().string()))
      dropped.push_back(entry.path());
  }
  for (const std::filesystem::path& picture : dropped)
    std::filesystem::remove(picture, error);
  biz::IMConversation::Instance().UpdateConversationLocalExtensionField(cid, kDraftPicturesKey, JsonList(kept), nullptr,
                                                                        nullptr);
}

void ChatViewModel::restoreDraftPictures(const std::string& cid) {
  CEF_REQUIRE_UI_THREAD();
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  biz::IMConversation::Instance().GetConversation(
      cid,
      [weak, cid](const ostrel::yorb::OVXConversation& conversation) {
        const auto listed = conversation.local_extension.find(kDraftPicturesKey);
        if (listed == conversation.local_extension.end() || listed->second == JsonList({}))
          return;
        const std::vector<std::string> pictures = ListedPictures(cid, listed->second);
        PostToUi(weak, [cid, pictures](ChatViewModel& model) {
          if (model.currentCid() != cid)
            return;
          // In the box now: a draft kept later lists them again.
          biz::IMConversation::Instance().UpdateConversationLocalExtensionField(cid, kDraftPicturesKey, JsonList({}),
                                                                                nullptr, nullptr);
          if (pictures.empty())
            return;
          auto paths = std::make_shared<Variant>(Variant::Array());
          for (const std::string& picture : pictures)
            paths->asArray().push_back(Variant(picture));
          model.setProperty("draft_pictures", paths, true);
        });
      },
      nullptr);
}

}  // namespace client_zell
