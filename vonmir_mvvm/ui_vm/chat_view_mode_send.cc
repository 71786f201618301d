// Sending from the chat pane: the box's text as a text, reply, link card or (when over-long) a ".txt" file;
// local files and images; and the page's request to record where a message's file was opened from. Files the
// client made only to send them leave the disk when refused; a pasted picture or screen capture also once sent
// (the engine keeps its own copy of an image), while a file message keeps its file as its own.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "biz/application/app_context.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/image_info.h"
#include "biz/crypto/crypto_service.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_util.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/helper/helper.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode_support.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"

namespace client_zell {

namespace {

using ostrel::yorb::OVXMessage;
using StringMap = std::map<std::string, std::string>;

// The mentions beside a text: open id to nick; entries that are not text are left out.
StringMap AtMapOf(const VariantPtr& args) {
  StringMap at;
  if (!args || !args->isMap() || !args->has("at") || !args->at("at").isMap())
    return at;
  for (const auto& entry : args->at("at").asConstMap()) {
    if (entry.second.isString())
      at[entry.first] = entry.second.asConstString();
  }
  return at;
}

StringMap OptionOf(const std::string& parent_cid) {
  StringMap option;
  if (!parent_cid.empty())
    option["parent_cid"] = parent_cid;
  return option;
}

// Writes `text` into a new file only this user may read; false, leaving no file, when that fails.
bool WriteNewFile(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t step = write(fd, text.data() + written, text.size() - written);
    if (step < 0 && errno == EINTR)
      continue;
    if (step <= 0)
      break;
    written += static_cast<size_t>(step);
  }
  const bool closed = close(fd) == 0;
  if (written == text.size() && closed)
    return true;
  unlink(path.c_str());
  return false;
}

// Any thread. The path stays out of the log: a file name can tell what the user sent.
void RemoveMadeFile(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT)
    LOG(WARNING) << "a file made for sending was not removed, errno=" << errno;
}

// A pasted picture sent as a file is its message's own from then on, which the start-up sweep of the pictures'
// folder (or the next draft kept) would take: it moves to the user's data folder, where long texts live too, under
// its own name. The path it is sent from; the one it had when it cannot move.
std::string OutOfSweptFolder(const std::string& path) {
  const base::FilePath folder = biz::AppContext::Instance().app_current_user_data_path();
  if ((!ChatViewModel::IsPastedPicture(path) && !ChatViewModel::IsDraftPicture(path)) || folder.empty())
    return path;
  const std::string kept = folder.Append(base::FilePath::FromUTF8Unsafe(path).BaseName()).AsUTF8Unsafe();
  // Unlike a rename, a link never replaces a file of that name.
  if (link(path.c_str(), kept.c_str()) != 0) {
    LOG(WARNING) << "a pasted picture sent as a file stays where pasted, errno=" << errno;
    return path;
  }
  RemoveMadeFile(path);
  return kept;
}

// Puts a text the chat cannot send back into the box, its mentions as mentions.
void GiveTextBack(ViewModel& model, const std::string& text, const StringMap& at) {
  if (at.empty()) {
    model.setProperty("draft", std::make_shared<Variant>(text), true);
    return;
  }
  auto content = std::make_shared<Variant>(Variant::Map());
  (*content)["content"] = Variant(text);
  Variant open_ids = Variant(Variant::Map());
  for (const auto& mention : at)
    open_ids[mention.first] = Variant(mention.second);
  (*content)["open_id_map"] = open_ids;
  model.setProperty("contentAndReplaceAtOpenId", content, true);
}

// An error (1) or success (0) toast of the localised `key`, shown on the UI thread while the view-model lives.
// Any thread: the view-model is locked only there.
void ToastLater(const std::weak_ptr<ChatViewModel>& weak, int64_t type, const std::string& key) {
  PostToUi(weak, [type, key](ChatViewModel& model) {
    auto toast = std::make_shared<Variant>(Variant::Map());
    (*toast)["toast_rout_path"] = Variant("");
    (*toast)["messageType"] = Variant(static_cast<long>(type));
    (*toast)["message"] = Variant(biz::I18NManager::Instance().GetLocalizedString(key));
    model.toast(toast);
  });
}

// The images of one sendFiles call, handed to the facade one after the other; a failed image does not stop
// the rest. Owned by the completions of the send in flight. `made` are the paths the client made only to send
// them: each goes once its send has ended, when the facade holds its own copy (also for a retry).
class do_send_image : public std::enable_shared_from_this<do_send_image> {
 public:
  do_send_image(std::string cid, std::vector<std::string> image_paths, StringMap option, std::set<std::string> made)
      : cid(std::move(cid)), image_paths(std::move(image_paths)), option(std::move(option)), made(std::move(made)) {}

  void doSendNext() {
    if (count_ >= image_paths.size())
      return;
    const std::string path = image_paths[count_];
    ++count_;
    doSend(cid, path, option);
  }

  void doSend(const std::string& cid, const std::string& path, const StringMap& option) {
    std::shared_ptr<do_send_image> self = shared_from_this();
    biz::IMMessage::Instance().SendImageMessage(
        cid, path, option,
        [self, path](const OVXMessage& message) {
          ChatViewModel::OnSendStatusChange(message);
          self->ended(path);
          self->doSendNext();
        },
        [self, path](const biz::ErrorResult& error) {
          LOG(ERROR) << "SendImageMessage failed." << error.debugString() << ",path=" << path;
          self->ended(path);
          self->doSendNext();
        });
  }

 private:
  void ended(const std::string& path) {
    if (made.count(path) && std::find(image_paths.begin() + count_, image_paths.end(), path) == image_paths.end())
      RemoveMadeFile(path);
  }

  const std::string cid;
  const std::vector<std::string> image_paths;
  const StringMap option;
  const std::set<std::string> made;
  size_t count_ = 0;
};

}  // namespace

bool ChatViewModel::IsPastedPicture(const std::string& path) {
  const base::FilePath temp = biz::AppContext::Instance().tmp_files_dir();
  const base::FilePath file = base::FilePath::FromUTF8Unsafe(path);
  return !temp.empty() && !file.ReferencesParent() && file.DirName() == temp.Append(biz::kPastedPicturesDirName);
}

bool ChatViewModel::sendText(VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  const std::string text = page_args::Text(args, "text");
  const StringMap at = AtMapOf(args);
  // The text itself stays out of the log.
  LOG(INFO) << "sendText "
            << (args ? "length=" + std::to_string(text.size()) + ", at=" + std::to_string(at.size())
                     : std::string("pointer nullptr."));
  if (!conv_vt_) {
    LOG(ERROR) << "invalid conv_vt_="
               << "pointer nullptr.";
    return false;
  }
  const std::string cid = currentCid();
  const std::string parent_cid = page_args::Text(conv_vt_, "parent_cid");
  const bool external = parent_cid == kExternalParentCid;
  biz::IMMessage& messages = biz::IMMessage::Instance();

  if (base::UTF8ToWide(text).size() > kTextMaxLength) {
    // A conversation with a parent takes no files: the text goes back to the user to shorten.
    if (!parent_cid.empty()) {
      ToastLater(WeakSelf(this), 1, "pc_im_cannot_send_long_text_here");
      GiveTextBack(*this, text, at);
      return true;
    }
    const std::string path = biz::LongTextFilePath(GuidToString(CreateGuid()));
    if (path.empty() || !WriteNewFile(path, text)) {
      LOG(ERROR) << "sendText: long text file not written";
      // The text goes back into the box rather than being lost.
      ToastLater(WeakSelf(this), 1, "vx_send_file_failed");
      GiveTextBack(*this, text, at);
      return true;
    }
    made_files_.insert(path);
    auto paths = std::make_shared<Variant>(Variant::Array());
    paths->asArray().push_back(Variant(path));
    sendFiles(paths);
    return true;
  }

  if (reply_state_) {
    const std::string reply_cid = page_args::Text(reply_state_, "cid");
    const std::string name = page_args::Text(reply_state_, "name");
    messages.SendReplyMessage(reply_cid, page_args::Text(reply_state_, "mid"), StringMap(), at, text, name, name,
                              nullptr, nullptr);
    auto clear = std::make_shared<Variant>(Variant::Map());
    (*clear)["cid"] = Variant(reply_cid);
    (*clear)["clear"] = Variant(true);
    setReplyState(clear);
    return true;
  }

  if (!external && IsCardUrl(text)) {
    std::string url = text;
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r'))
      url.pop_back();
    if (url.find("http://") == std::string::npos && url.find("https://") == std::string::npos)
      url = "https://" + url;
    messages.SendCardLinkMessage(cid, url, nullptr, nullptr);
    return true;
  }

  messages.SendTextMessage(cid, text, OptionOf(parent_cid), at, &ChatViewModel::OnSendStatusChange, nullptr);
  return true;
}

bool ChatViewModel::sendFiles(VariantPtr paths) {
  CEF_REQUIRE_UI_THREAD();
  if (!conv_vt_ || !paths || !paths->isArray())
    return false;
  const std::string cid = currentCid();
  const std::string parent_cid = page_args::Text(conv_vt_, "parent_cid");
  std::vector<std::string> image_paths;
  std::set<std::string> made_images;
  auto large = std::make_shared<std::vector<OutgoingFile>>();
  // While encryption is in force a file above the limit can never go: it is refused here, saying why, rather
  // than asked about and failed later.
  const bool encrypting = is_crypto_activated();
  bool too_large_to_encrypt = false;
  for (const Variant& item : paths->asConstArray()) {
    // A path, or a map of its "path" and whether the input box found it a "picture" it may send as one.
    const std::string path = item.isString() ? item.asConstString() : page_args::Text(item, "path");
    if (path.empty())
      continue;
    // Pictures the client made for the box go once sent.
    const OutgoingFile file{path, made_files_.erase(path) > 0 || IsPastedPicture(path) || IsDraftPicture(path)};
    int64_t size = 0;
    if (!base::GetFileSize(base::FilePath(file.path), &size))
      size = 0;
    const bool told = item.isMap() && page_args::Member(item, "picture");
    const bool image = size <= kFileSizeLimit && (told ? page_args::Bool(item, "picture") : biz::getImageInfo(path).is);
    if (image) {
      image_paths.push_back(file.path);
      if (file.made)
        made_images.insert(file.path);
    } else if (!parent_cid.empty()) {
      // A conversation with a parent takes pictures only; other files are left out without a word.
      if (file.made)
        RemoveMadeFile(file.path);
    } else if (size > kFileSizeLimit && encrypting) {
      too_large_to_encrypt = true;
      if (file.made)
        RemoveMadeFile(file.path);
    } else if (size > kFileSizeLimit) {
      large->push_back(file);
    } else {
      sendOneFile(file);
    }
  }
  if (too_large_to_encrypt)
    ToastLater(WeakSelf(this), 1, "vx_send_file_too_large_to_encrypt");
  if (!image_paths.empty())
    std::make_shared<do_send_image>(cid, image_paths, OptionOf(parent_cid), made_images)->doSendNext();
  if (!large->empty())
    askLargeFiles(large, 0);
  return true;
}

void ChatViewModel::askLargeFiles(std::shared_ptr<std::vector<OutgoingFile>> files, size_t next) {
  CEF_REQUIRE_UI_THREAD();
  if (next >= files->size())
    return;
  DialogView* box = DialogContainer::Instance().getObject("MsgBoxDialog", "MsgBoxDialog", true);
  if (!box) {
    LOG(ERROR) << "sendFiles: no MsgBoxDialog";
    return;
  }
  VariantPtr input = chat_vm::MessageBoxInput("pc_env_app_name", "vx_send_file_too_huge", "pc_common_continue_send",
                                              "pc_common_cancel_send", "normal");
  // The shared box holds one question at a time: the next file is asked about once this one is answered.
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  box->doModal(input, [weak, files, next](VariantPtr result) {
    const OutgoingFile& file = (*files)[next];
    std::shared_ptr<ChatViewModel> chat = weak.lock();
    if (chat && chat_vm::LeftButton(result))
      chat->sendOneFile(file);
    else if (file.made)
      RemoveMadeFile(file.path);
    if (chat)
      chat->askLargeFiles(files, next + 1);
  });
}

void ChatViewModel::sendOneFile(const OutgoingFile& file) {
  CEF_REQUIRE_UI_THREAD();
  int64_t size = 0;
  const bool readable = base::GetFileSize(base::FilePath(file.path), &size);
  if (!readable || size == 0) {
    if (readable)
      ToastLater(WeakSelf(this), 1, "pc_im_cannot_send_empty_file");
    if (file.made)
      RemoveMadeFile(file.path);
    return;
  }
  const std::string cid = currentCid();
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  // Once handed on, a file is its message's own, as any sent file is: the bubble opens it from there.
  biz::IMMessage::Instance().SendFileMessage(
      cid, OutOfSweptFolder(file.path), false, nullptr, &ChatViewModel::OnUploadProgress,
      [weak](const OVXMessage& message) {
        ChatViewModel::OnSendStatusChange(message);
        ToastLater(weak, 0, "vx_send_file_success");
      },
      // A file that failed stays: the failed message sends it again from its path.
      [weak, cid](const biz::ErrorResult& error) {
        LOG(ERROR) << "SendFileMessage failed. " << error.debugString() << ", cid=" << cid;
        ToastLater(weak, 1, "vx_send_file_failed");
      });
}

void ChatViewModel::UpdateMessageFilePath(VariantPtr args, vonmir_jsapi_pivot::SuccessCallBack success,
                                          vonmir_jsapi_pivot::FailureCallBack failure) {
  CEF_REQUIRE_UI_THREAD();
  if (!args)
    return;
  const std::string file_path = page_args::Text(args, "file_path");
  const std::string cid = page_args::Text(args, "cid");
  const std::string mid = page_args::Text(args, "mid");
  auto fail = [failure](const biz::ErrorResult& error) {
    if (failure)
      failure(error.code(), error.reasonA());
  };
  biz::IMMessage::Instance().GetMessageById(
      cid, mid,
      [file_path, success, failure, fail](const OVXMessage& message) {
        biz::IMMessage::Instance().UpdateMessageLocalExtension(
            message.cid, message.localid, {{biz::kLocalExtFilePath, file_path}},
            [message, file_path, success] {
              LOG(INFO) << "UpdateMessageFilePath on_success ";
              OVXMessage updated = message;
              updated.local_extension[biz::kLocalExtFilePath] = file_path;
              ChatViewModel::NotifyOpenFileStatusChange(updated);
              if (success)
                success(std::make_shared<Variant>(Variant::Map()));
            },
            [fail](const biz::ErrorResult& error) {
              LOG(ERROR) << "UpdateMessageFilePath on_update_failed " << error.reasonA();
              fail(error);
            });
      },
      [fail](const biz::ErrorResult& error) {
        LOG(ERROR) << "GetMessage fail: code:" << error.code() << " reason:" << error.reasonA();
        fail(error);
      });
}

}  // namespace client_zell
