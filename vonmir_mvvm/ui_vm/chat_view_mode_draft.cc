// The pictures of a draft: what the box held besides its text when the user left a conversation or signed out.
// They go into a folder of the user's per conversation (a pasted one leaves the folder the next start sweeps, one
// of the user's own files is copied), and the conversation's local extension lists them with their places in the
// text; opening the conversation puts them back into the box, among the text as they were.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"

namespace client_zell {

namespace {

// The conversation's local extension that lists its draft's pictures, as a JSON array of {"path", "at"} ("[]" for
// none: the facade takes no empty value). Lists written before places were kept hold paths only.
const char kDraftPicturesKey[] = "draft_pictures";
const char kDraftPicturesDirName[] = "draft_pictures";

// A draft holds no more pictures than this: a longer list read back is cut.
constexpr size_t kMostPictures = 50;
// A place beyond any draft's text: the picture goes after it.
constexpr int64_t kAtEnd = -1;
constexpr int64_t kFurthestPlace = 1 << 24;
// Names tried for a picture before it is given up, when files of its name are there already.
constexpr int kNamesTried = 100;

struct DraftPicture {
  std::string path;
  int64_t at = kAtEnd;
};

base::FilePath DraftPicturesRoot() {
  const base::FilePath user = biz::AppContext::Instance().app_current_user_data_path();
  return user.empty() ? user : user.Append(kDraftPicturesDirName);
}

// The folder of `cid`'s draft pictures: the id's bytes in hexadecimal, so that no two ids share one and no id
// names a path.
base::FilePath DraftFolder(const std::string& cid) {
  const base::FilePath root = DraftPicturesRoot();
  if (root.empty() || cid.empty())
    return base::FilePath();
  static const char kDigits[] = "0123456789abcdef";
  std::string name = "x";
  for (unsigned char c : cid) {
    name.push_back(kDigits[c >> 4]);
    name.push_back(kDigits[c & 15]);
  }
  return root.Append(name);
}

// The folder earlier versions kept `cid`'s pictures in, every character but letters, digits and "-" as "_": ids
// may share it, so only the files its list names are taken from there.
base::FilePath LegacyDraftFolder(const std::string& cid) {
  const base::FilePath root = DraftPicturesRoot();
  if (root.empty() || cid.empty())
    return base::FilePath();
  std::string name = cid;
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

bool IsPlainFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
}

std::string JsonList(const std::vector<DraftPicture>& pictures) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartArray();
  for (const DraftPicture& picture : pictures) {
    writer.StartObject();
    writer.Key("path");
    writer.String(picture.path.c_str(), static_cast<rapidjson::SizeType>(picture.path.size()));
    writer.Key("at");
    writer.Int64(picture.at);
    writer.EndObject();
  }
  writer.EndArray();
  return std::string(buffer.GetString(), buffer.GetSize());
}

int64_t BoundedPlace(int64_t at) {
  return at < 0 || at > kFurthestPlace ? kAtEnd : at;
}

// The pictures of a listed draft that are plain files in `cid`'s folder (or, as listed, in its earlier one): a
// list that names other files was not written here, and nothing elsewhere is read through it.
std::vector<DraftPicture> ListedPictures(const std::string& cid, const std::string& json) {
  std::vector<DraftPicture> pictures;
  rapidjson::Document document;
  if (json.empty() || utility::ParseJson(json, document) != utility::JsonParseResult::kOk || !document.IsArray())
    return pictures;
  const base::FilePath folder = DraftFolder(cid);
  const base::FilePath legacy = LegacyDraftFolder(cid);
  for (const rapidjson::Value& item : document.GetArray()) {
    if (pictures.size() >= kMostPictures)
      break;
    DraftPicture picture;
    if (item.IsString()) {
      picture.path.assign(item.GetString(), item.GetStringLength());
    } else if (item.IsObject() && item.HasMember("path") && item["path"].IsString()) {
      picture.path.assign(item["path"].GetString(), item["path"].GetStringLength());
      if (item.HasMember("at") && item["at"].IsInt64())
        picture.at = BoundedPlace(item["at"].GetInt64());
    } else {
      continue;
    }
    const base::FilePath path(picture.path);
    if (!path.ReferencesParent() && (path.DirName() == folder || path.DirName() == legacy) && IsPlainFile(picture.path))
      pictures.push_back(picture);
  }
  return pictures;
}

// The box's pictures in its order: paths, or {"path", "at"}.
std::vector<DraftPicture> BoxPictures(const Variant* list) {
  std::vector<DraftPicture> pictures;
  if (!list || !list->isArray())
    return pictures;
  for (const Variant& item : list->asConstArray()) {
    DraftPicture picture;
    if (item.isString()) {
      picture.path = item.asConstString();
    } else if (item.isMap() && page_args::ReadText(item, "path", &picture.path)) {
      picture.at = BoundedPlace(page_args::Int(item, "at", kAtEnd));
    } else {
      continue;
    }
    if (!picture.path.empty())
      pictures.push_back(picture);
  }
  return pictures;
}

// Puts `from` into `folder` under its own name, or a numbered one beside a file of that name: moved when
// `move`, else copied. A copy is of the picture a link names, never the link nor the same file under a second
// name: the draft keeps what the user put in, whatever becomes of the original. The path it has there; empty when
// it could not go.
std::string IntoFolder(const base::FilePath& folder, const std::string& from, bool move) {
  const std::string name = base::FilePath::FromUTF8Unsafe(from).BaseName().value();
  for (int tried = 0; tried < kNamesTried; ++tried) {
    const std::string to = folder.Append(tried ? std::to_string(tried) + "-" + name : name).value();
    if (move) {
      // Never over a file of that name.
      if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return to;
      if (errno == EEXIST)
        continue;
      if (errno != EXDEV)
        break;
    }
    std::error_code error;
    if (std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, error)) {
      if (move)
        unlink(from.c_str());
      return to;
    }
    if (error != std::errc::file_exists)
      break;
  }
  LOG(WARNING) << "a draft's picture is not kept, errno=" << errno;
  return std::string();
}

}  // namespace

bool ChatViewModel::IsDraftPicture(const std::string& path) {
  const base::FilePath root = DraftPicturesRoot();
  const base::FilePath file = base::FilePath::FromUTF8Unsafe(path);
  return !root.empty() && !file.ReferencesParent() && file.DirName().DirName() == root;
}

void ChatViewModel::keepDraftPictures(const std::string& cid, const Variant* box) {
  CEF_REQUIRE_UI_THREAD();
  const base::FilePath folder = DraftFolder(cid);
  if (folder.empty())
    return;
  const std::vector<DraftPicture> held = BoxPictures(box);
  // Not handed to the box yet, the kept pictures are still only in the folder and its list: the box's word on
  // them does not count.
  const bool unseen = restoring_cid_ == cid && !restore_handed_;
  // Kept now, they go into no box on a late answer (signing out keeps the draft without a switch).
  if (unseen)
    draft_restores_->Drop();
  if (unseen && held.empty())
    return;
  const base::FilePath legacy = LegacyDraftFolder(cid);
  std::vector<DraftPicture> kept;
  std::vector<std::string> left_behind;
  if (!held.empty() && PrivateFolder(folder)) {
    for (DraftPicture picture : held) {
      if (kept.size() >= kMostPictures)
        break;
      const base::FilePath from = base::FilePath::FromUTF8Unsafe(picture.path);
      std::error_code missing;
      if (from.ReferencesParent() || !std::filesystem::is_regular_file(picture.path, missing))
        continue;
      if (from.DirName() != folder) {
        // A pasted picture leaves the swept folder, one of an earlier version's folder moves over; a picture of
        // the user's own files is copied, so that the draft keeps it whatever becomes of the original, and a
        // later restore reads only the draft's own folder.
        const bool ours = IsPastedPicture(picture.path) || from.DirName() == legacy;
        picture.path = IntoFolder(folder, picture.path, ours);
        if (picture.path.empty())
          continue;
      }
      kept.push_back(picture);
    }
  }
  const std::set<std::string> listed = [&kept] {
    std::set<std::string> paths;
    for (const DraftPicture& picture : kept)
      paths.insert(picture.path);
    return paths;
  }();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder.value(), error)) {
    if (listed.count(entry.path().string()))
      continue;
    if (unseen)
      kept.push_back(DraftPicture{entry.path().string(), kAtEnd});
    else
      left_behind.push_back(entry.path().string());
  }
  // What the box no longer holds goes with it.
  for (const std::string& picture : left_behind)
    std::filesystem::remove(picture, error);
  biz::IMConversation::Instance().UpdateConversationLocalExtensionField(cid, kDraftPicturesKey, JsonList(kept), nullptr,
                                                                        nullptr);
}

void ChatViewModel::restoreDraftPictures(const std::string& cid) {
  CEF_REQUIRE_UI_THREAD();
  restoring_cid_ = cid;
  restore_handed_ = false;
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  // A later switch, even back to this conversation, asks again: this answer then hands nothing.
  LatestRequest::Ticket ticket = draft_restores_->Next();
  biz::IMConversation::Instance().GetConversation(
      cid,
      [weak, cid, ticket](const ostrel::yorb::OVXConversation& conversation) {
        const auto listed = conversation.local_extension.find(kDraftPicturesKey);
        const std::vector<DraftPicture> pictures = listed == conversation.local_extension.end()
                                                       ? std::vector<DraftPicture>()
                                                       : ListedPictures(cid, listed->second);
        PostToUi(weak, ticket, [cid, pictures](ChatViewModel& model) {
          if (model.currentCid() != cid || model.restoring_cid_ != cid)
            return;
          model.restore_handed_ = true;
          if (pictures.empty())
            return;
          // In the box now: a draft kept later lists them again.
          biz::IMConversation::Instance().UpdateConversationLocalExtensionField(cid, kDraftPicturesKey, JsonList({}),
                                                                                nullptr, nullptr);
          auto paths = std::make_shared<Variant>(Variant::Array());
          for (const DraftPicture& picture : pictures)
            paths->asArray().push_back(
                Variant(Variant::Map{{"path", Variant(picture.path)}, {"at", Variant(static_cast<long>(picture.at))}}));
          model.setProperty("draft_pictures", paths, true);
        });
      },
      nullptr);
}

}  // namespace client_zell
