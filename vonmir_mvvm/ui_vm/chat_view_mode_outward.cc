// Copying messages and the image and video viewers of the chat. The lookups answer on the file-background
// thread: the text is composed there, the images are fetched and decrypted on the downloads' threads, and only
// the finished value goes to the UI thread.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/im/im_conversation.h"
#include "biz/im/im_encrypt.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_dict.h"
#include "biz/im/im_message_util.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/page_args.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_base/view_events.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode.h"
#include "vonmir_mvvm/ui_vm/chat_view_mode_support.h"

namespace client_zell {

namespace {

using ostrel::yorb::OVXMessage;

// Both viewers take what they show through the one event number.
static_assert(static_cast<int>(image_preview_view::kViewEventReload) ==
                  static_cast<int>(video_preview_view::kViewEventReload),
              "the viewers' reload");
// The count asked of GetImageMessage, whichever conversation the viewer is opened for.
constexpr int32_t kViewerImageCount = 100;

// Cast to int so that these can serve as case labels for the value of getContentType.
constexpr int kWebText = static_cast<int>(biz::MessageContentType::CONTENT_TYPE_TEXT);
constexpr int kWebImage = static_cast<int>(biz::MessageContentType::CONTENT_TYPE_IMAGE);
constexpr int kWebLinkCard = static_cast<int>(biz::MessageContentType::CONTENT_TYPE_LINKED);

// The type tells the receiver how to read the content: plain text for "text", the path of a local
// file for "image".
VariantPtr Clip(const char* type, const std::string& content) {
  auto clip = std::make_shared<Variant>(Variant::Map());
  (*clip)["type"] = Variant(type);
  (*clip)["content"] = Variant(content);
  return clip;
}

// Text that does not parse becomes 0, so a caller cannot tell it from a real "0". It is used for
// the sender id, where a record is still wanted.
int64_t Decimal(const std::string& text) {
  int64_t value = 0;
  return page_args::IntFromText(text, &value) ? value : 0;
}

// Creates the viewer when absent, hands it `content` and shows it. UI thread.
void OpenViewer(const char* name, const VariantPtr& content) {
  CEF_REQUIRE_UI_THREAD();
  // The name serves as both of the router's arguments, so each viewer name stands for one window
  // that later calls find again.
  ViewController* viewer = ViewRouter::Instance().getObject(name, name, true);
  if (!viewer)
    return;
  viewer->create(std::make_shared<Variant>());
  // The content goes in after create and before show, so the window does not appear with what it
  // held before. One event number does for both viewers because of the static_assert above.
  viewer->notify(image_preview_view::kViewEventReload, content);
  viewer->show();
}

}  // namespace

// True means that the lookup was started. The clip arrives later through the "clipboard" property,
// and a failed lookup or an uncopyable type leaves that property as it was.
bool ChatViewModel::copyMessage(VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  std::string cid;
  std::string mid;
  if (!page_args::ReadText(args, "cid", &cid) || !page_args::ReadText(args, "mid", &mid))
    return false;
  // The callbacks hold the chat weakly, so a pending lookup does not keep a closed chat alive;
  // PostToUi takes the weak pointer and hands the task a live object.
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  biz::IMMessage::Instance().GetMessageById(
      cid, mid,
      [weak](const OVXMessage& found) {
        OVXMessage message = found;
        VariantPtr clip;
        switch (biz::getContentType(message)) {
          case kWebText:
            clip = Clip("text", biz::getTextWithNames(message));
            break;
          case kWebImage:
            // On the engine's thread: a picture not here yet is fetched on the downloads' threads.
            biz::DecryptMediaMessageLater(message, [weak](const OVXMessage& ready, bool) {
              // The path is read from the message handed back after the fetch, not from the one
              // found first, whose picture may not have been on disk yet.
              VariantPtr picture = Clip("image", ready.content.image_content.local_path);
              PostToUi(weak, [picture](ChatViewModel& chat) { chat.setProperty("clipboard", picture, true); });
            });
            // The picture posts its own clip when ready. Falling through to the shared post below
            // would set the property to a null clip first.
            return;
          case kWebLinkCard:
            // A link card is copied as text, namely its source address, not its title or picture.
            clip = Clip("text", biz::getLinkMessageExtension(message)["source_url"]);
            break;
          default:
            return;
        }
        PostToUi(weak, [clip](ChatViewModel& chat) { chat.setProperty("clipboard", clip, true); });
      },
      [cid, mid](const biz::ErrorResult& error) {
        LOG(ERROR) << "copyMessage GetMessageById fail, err: " << error.debugString() << ",cid=" << cid
                   << ",mid=" << mid;
      });
  return true;
}

// Each of the keys is optional, but args must be a map. The viewer gets an array of picture
// records, with the one that was clicked marked by "is_current".
bool ChatViewModel::openImageViewer(VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  if (!args || !args->isMap())
    return false;
  std::string cid = page_args::Text(args, "cid");
  // Remembered before cid is filled in, because it also decides the order of the pictures below.
  const bool open_conversation = cid.empty();
  if (open_conversation)
    cid = biz::IMConversation::Instance().GetActiveCid();
  const std::string mid = page_args::Text(args, "mid");
  const std::string media = page_args::Text(args, "media");
  const std::string name = page_args::Text(args, "name");
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  biz::IMMessage::Instance().GetImageMessage(
      cid, kViewerImageCount,
      [weak, mid, media, name, open_conversation](const std::vector<OVXMessage>& messages) {
        // On the engine's thread: pictures not here yet are fetched and decrypted on the downloads' threads.
        biz::DecryptMediaMessagesLater(
            messages, [weak, mid, media, name, open_conversation](const std::vector<OVXMessage>& ready) {
              auto images = std::make_shared<Variant>(Variant::Array());
              for (const OVXMessage& message : ready) {
                const ostrel::yorb::OVXMsgImageContent& image = message.content.image_content;
                Variant record = Variant(Variant::Map());
                record["cid"] = Variant(message.cid);
                record["mid"] = Variant(message.mid);
                record["uid"] = Variant(static_cast<long>(Decimal(biz::getSenderUid(message))));
                // One matching key is enough, and an empty key matches nothing. With mid "m7" and
                // no media or name, only message m7 is marked; without the empty checks, pictures
                // lacking a media id or file name would be marked too. A match by file name can
                // mark several records.
                record["is_current"] =
                    Variant((!mid.empty() && mid == message.mid) || (!media.empty() && media == image.media_id) ||
                            (!name.empty() && name == image.file_name));
                record["tenant_id"] = Variant(0L);
                record["created_at"] = Variant(static_cast<long>(biz::getCreateAt(message)));
                record["media_id"] = Variant(image.media_id);
                record["file_name"] = Variant(image.file_name);
                record["file_path"] = Variant(image.local_path);
                images->asArray().push_back(record);
              }
              // Only the fallback to the active conversation turns the order round: a, b, c
              // becomes c, b, a. With a cid given by the page the pictures stay as they were
              // delivered.
              if (open_conversation)
                std::reverse(images->asArray().begin(), images->asArray().end());
              // The viewer belongs to the chat: it opens only while the chat view-model lives.
              PostToUi(weak, [images](ChatViewModel&) { OpenViewer("ImagePreview", images); });
            });
      },
      [](const biz::ErrorResult& error) { LOG(ERROR) << "GetImageMessage fail, err: " << error.debugString(); });
  return true;
}

bool ChatViewModel::openVideoViewer(VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  // A null args has no dump to call, so a fixed text is logged instead.
  LOG(INFO) << (args ? args->dump() : std::string("pointer nullptr."));
  std::string cid;
  std::string mid;
  if (!page_args::ReadText(args, "cid", &cid) || !page_args::ReadText(args, "mid", &mid))
    return false;
  const std::weak_ptr<ChatViewModel> weak = WeakSelf(this);
  biz::IMMessage::Instance().GetMessageById(
      cid, mid,
      [weak, args](const OVXMessage& message) {
        const int64_t created_at = biz::getCreateAt(message);
        // The page's own map becomes the viewer's content, so the other keys pass through
        // unchanged. The capture shares the map rather than copying it, and "created_at" is added
        // on the UI thread, where the map is then read.
        PostToUi(weak, [args, created_at](ChatViewModel&) {
          (*args)["created_at"] = Variant(static_cast<long>(created_at));
          OpenViewer("VideoPreview", args);
        });
      },
      nullptr);
  return true;
}

}  // namespace client_zell
