// The share APIs: the user picks conversations and people in the contact-picker dialog, and the message facade
// sends a link card, a file or an image to each of them.
#include <cstdint>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/current_user.h"
#include "biz/im/im_conversation_util.h"
#include "biz/im/im_message.h"
#include "biz/scheme/open_service/open_service_answer.h"
#include "biz/scheme/open_service/open_service_picker.h"
#include "biz/scheme/open_service/vx_open_service.h"
#include "vonmir_mvvm/helper/helper.h"

namespace biz {

using client_zell::Variant;
using client_zell::VariantPtr;

namespace {

// Passed into the picker's address by the file and image shares; the link card's picker address
// takes no such number.
const int kMaxShareTargets = 50;
// The string table's key for the picker's window title in the file and image shares; the link card
// uses the page's own title instead.
const char kForwardTitleKey[] = "pc_conv_forward_message";

// A missing key gives an empty string, so a share without a file name or address still opens the
// picker.
std::string OptionalText(CefRefPtr<CefDictionaryValue> params, const char* key) {
  return params->HasKey(key) ? params->GetString(key).ToString() : std::string();
}

// The text entries of the array `key` of `ids`; nothing when either is of another kind.
std::vector<std::string> TextEntries(const Variant& ids, const char* key) {
  std::vector<std::string> texts;
  // The order matters: `has` is asked only of a map, and `at` only for a key that is there.
  if (!ids.isMap() || !ids.has(key) || !ids.at(key).isArray())
    return texts;
  for (const Variant& entry : ids.at(key).asConstArray()) {
    // Entries of other kinds are skipped one by one, so a stray number in the array does not cost
    // the text entries around it.
    if (entry.isString())
      texts.push_back(entry.asConstString());
  }
  return texts;
}

const Variant& IdsOf(const Variant& result) {
  static const Variant kNone;
  return result.isMap() && result.has("ids") ? result.at("ids") : kNone;
}

// File and image shares: the page learns whether the download and hand-over worked.
void ShareToTargets(const OpenCallFrame& frame, VariantPtr result,
                    const std::function<void(const std::vector<std::string>&, const IMMessage::DoneCallback&,
                                             const IMMessage::FailureCallback&)>& send) {
  // Null means the dialog was closed without a pick; an answer that is no map is reported to the
  // page in the same way.
  if (!result || !result->isMap()) {
    FireJsEventError(frame, -1, "Cancel");
    return;
  }
  // `send` runs before this function returns, but its two callbacks may run later. They therefore
  // hold their own copy of `frame` and nothing that belongs to this call.
  send(
      ShareMessageTargets(IdsOf(*result)),
      [frame] { PrivateFireJsEvent(frame.browser_id, frame.msg_id, CefDictionaryValue::Create(), true, true); },
      [frame](const ErrorResult&) { FireJsEventError(frame, 3, "Unknown Error"); });
}

}  // namespace

// With "cids" ["a"], "uids" ["12", "x"] and own id 7 the result is "a" followed by makeCid(7, 12).
// Order is kept and duplicates are not removed, so a conversation picked both ways is listed
// twice.
std::vector<std::string> ShareCardTargets(const Variant& ids, int64_t own_id) {
  std::vector<std::string> targets = TextEntries(ids, "cids");
  for (const std::string& uid : TextEntries(ids, "uids")) {
    int64_t peer = 0;
    // The return value decides, not `peer`: for "12x" the conversion may leave 12 behind yet
    // returns false. Numbers beyond 64 bits fail too and are skipped.
    if (base::StringToInt64(uid, &peer))
      targets.push_back(makeCid(own_id, peer));
  }
  return targets;
}

// Unlike the card's list, this one keeps a person as the plain id: "uids" ["12", "x"] adds "12"
// itself, without a conversation id being built.
std::vector<std::string> ShareMessageTargets(const Variant& ids) {
  std::vector<std::string> targets = TextEntries(ids, "cids");
  for (const std::string& uid : TextEntries(ids, "uids")) {
    int64_t peer = 0;
    // The parsed number is thrown away; the conversion serves only as a test that the text is a
    // number.
    if (base::StringToInt64(uid, &peer))
      targets.push_back(uid);
  }
  return targets;
}

// Everything needed from `params` is copied into strings before the picker opens, because the
// answer comes long after this handler has returned. The cards are then sent one by one, a
// separate message for each target.
void VXOpenService::BizUtilShare(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                 OpenSuccessFunc success, const OpenFailureFunc& failure) {
  LOG(INFO) << "BizUtilShare ----------";
  const OpenCallFrame frame = ReadCallFrame(params);
  const std::string url = params->GetString("url").ToString();
  const std::string title = params->GetString("title").ToString();
  const std::string content = params->GetString("content").ToString();
  const std::string image = params->GetString("image").ToString();
  // The page's title serves twice, as the picker's window title and as the title on the card.
  OpenContactPicker(title, client_zell::MakeGenaralConversationUrl(), frame.browser_id,
                    [frame, url, title, content, image](VariantPtr result) {
                      // Only null counts as a cancel here. Any other answer goes on to the target
                      // list, which may be empty; then no card is sent.
                      if (!result) {
                        FireJsEventError(frame, -1, "Cancel");
                        return;
                      }
                      // The cards' outcome is not the page's: it hears as soon as they are handed over.
                      for (const std::string& cid : ShareCardTargets(IdsOf(*result), CurrentUser::GetOpenId()))
                        IMMessage::Instance().SendCardLinkMessageV3(cid, url, title, content, image, nullptr, nullptr);
                      PrivateFireJsEvent(frame.browser_id, frame.msg_id, CefDictionaryValue::Create(), true, true);
                    });
}

// The picker's answer runs through ShareToTargets, which turns a cancel into code -1 and a failed
// send into code 3. The name and address are captured by value, as they are used only after the
// pick.
void VXOpenService::ShareFileToMessage(CefRefPtr<client_zell::CefWidget> pageHost, CefRefPtr<CefDictionaryValue> params,
                                       OpenSuccessFunc success, const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  const std::string file_name = OptionalText(params, "fileName");
  const std::string file_url = OptionalText(params, "fileUrl");
  OpenContactPicker(I18NManager::Instance().GetLocalizedString(kForwardTitleKey),
                    client_zell::MakeForwordMessageSelectUserUrl(kMaxShareTargets, true), frame.browser_id,
                    [frame, file_name, file_url](VariantPtr result) {
                      // The inner lambda may capture by reference because ShareToTargets calls it
                      // before returning, while the outer lambda's copies are still alive.
                      ShareToTargets(
                          frame, result,
                          [&](const std::vector<std::string>& targets, const IMMessage::DoneCallback& on_success,
                              const IMMessage::FailureCallback& on_failure) {
                            // All targets go in one call, so the page's answer covers the whole
                            // share and not a single target.
                            IMMessage::Instance().SendFileMessage(file_name, file_url, targets, on_success, on_failure);
                          });
                    });
}

// Follows the same path as the file share with the same title and target number; only the image
// address is carried across the pick.
void VXOpenService::ShareImageToMessage(CefRefPtr<client_zell::CefWidget> pageHost,
                                        CefRefPtr<CefDictionaryValue> params, OpenSuccessFunc success,
                                        const OpenFailureFunc& failure) {
  const OpenCallFrame frame = ReadCallFrame(params);
  const std::string image_url = OptionalText(params, "imageUrl");
  OpenContactPicker(I18NManager::Instance().GetLocalizedString(kForwardTitleKey),
                    client_zell::MakeForwordMessageSelectUserUrl(kMaxShareTargets, true), frame.browser_id,
                    [frame, image_url](VariantPtr result) {
                      ShareToTargets(
                          frame, result,
                          [&](const std::vector<std::string>& targets, const IMMessage::DoneCallback& on_success,
                              const IMMessage::FailureCallback& on_failure) {
                            IMMessage::Instance().SendImageMessage(image_url, targets, on_success, on_failure);
                          });
                    });
}

}  // namespace biz
