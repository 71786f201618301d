/*
 * A create-conversation action becomes a picker dialog, and the picker's answer becomes a
 * conversation request. createConversation checks the request, builds the page address with
 * MakeSelectContactsUrl and posts a UI task that opens the dialog; CreateConversation then reads
 * the answer and chooses the one-to-one or the group call by the number of members. Both calls
 * share OnCreated and OnFailed, which bring the outcome back to the UI thread. The toast path and
 * a weak pointer to the view-model travel by value through the whole chain, so no step relies on
 * state kept in the view-model.
 */
#include "vonmir_mvvm/ui_vm/main_view_model.h"

#include <utility>

#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/values.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/biz_others/web_content_manager.h"
#include "biz/contact/current_user.h"
#include "biz/im/im_conversation.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "utility/url_codec.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"
#include "vonmir_mvvm/ui_vm/shell_view_model_support.h"

namespace client_zell {

namespace {

// These values leave as "messageType" in the toast map, so whoever displays the toast has to agree
// with them.
constexpr int64_t kToastSuccess = 0;
constexpr int64_t kToastError = 1;

void Toast(ViewModel& model, const std::string& toast_rout_path, int64_t type, const std::string& message) {
  auto toast = std::make_shared<Variant>(Variant::Map());
  (*toast)["toast_rout_path"] = Variant(toast_rout_path);
  (*toast)["messageType"] = Variant(static_cast<long>(type));
  (*toast)["message"] = Variant(message);
  model.toast(toast);
}

biz::IMConversation::ConversationCallback OnCreated(const std::string& success_key, const std::string& toast_rout_path,
                                                    const ViewModelWeekPtr& thisWeak) {
  return [success_key, toast_rout_path, thisWeak](const ostrel::yorb::OVXConversation& conversation) {
    // Only the cid is copied out: the conversation is a reference owned by the caller, and the UI
    // task may run after this callback has returned.
    const std::string cid = conversation.cid;
    PostToUi(thisWeak, [success_key, toast_rout_path, cid](ViewModel& model) {
      Toast(model, toast_rout_path, kToastSuccess, biz::I18NManager::Instance().GetLocalizedString(success_key));
      // The message view may not exist at this moment; the toast is then the only sign of success.
      if (View* im_view = View::getViewFromPath("MainView.IMView"))
        im_view->notify(im_view::kViewEventSwitchConversation, shell_vm::SwitchConversationRecord(cid));
    });
  };
}

biz::IMConversation::FailureCallback OnFailed(const std::string& toast_rout_path, const ViewModelWeekPtr& thisWeak) {
  return [toast_rout_path, thisWeak](const biz::ErrorResult& error) {
    // The reason is shown to the user as it comes, without a localized text around it. It is
    // copied here because the error reference may not outlast the callback.
    const std::string reason = error.reasonA();
    PostToUi(thisWeak,
             [toast_rout_path, reason](ViewModel& model) { Toast(model, toast_rout_path, kToastError, reason); });
  };
}

// A request the picker can be opened from: a map whose "uids" is an array and whose "extension", if any, is text.
bool IsPickerRequest(const VariantPtr& request) {
  // Each test guards the next one: the pointer before isMap(), and has() before at().
  if (!request || !request->isMap() || !request->has("uids") || !request->at("uids").isArray())
    return false;
  return !request->has("extension") || request->at("extension").isString();
}

}  // namespace

bool MainViewModel::actionImpl(int code, VariantPtr args) {
  CEF_REQUIRE_UI_THREAD();
  if (code == main_view_mode::kActionCreateConversation)
    return createConversation(args);
  return false;
}

bool MainViewModel::createConversation(VariantPtr request) {
  if (!IsPickerRequest(request)) {
    LOG(WARNING) << "createConversation: request refused, no \"uids\" list";
    return false;
  }
  DialogView* dialog = DialogContainer::Instance().getObject("SelectContactsDialog", true);
  if (!dialog)
    return false;
  const ViewModelWeekPtr weak = weak_from_this();
  // The dialog's input is completed here, so the posted task needs neither the request nor the
  // view-model.
  auto input = std::make_shared<Variant>(Variant::Map());
  (*input)["window_title"] = Variant(biz::I18NManager::Instance().GetLocalizedString("pc_conv_create_conversation"));
  (*input)["url"] = Variant(MakeSelectContactsUrl(request));
  // The container keeps the dialog until the process ends.
  CefPostTask(TID_UI, [dialog, input, weak] {
    // No conversation is started when the view-model is gone or the dialog returns no answer.
    // lock() serves only as a test; the weak pointer is passed on because the requests that follow
    // finish on their own time.
    dialog->doModal(input, [weak](VariantPtr answer) {
      if (weak.lock() && answer)
        CreateConversation(answer, weak);
    });
  });
  return false;
}

std::string MakeSelectContactsUrl(const VariantPtr& request) {
  // Only the size of the request is logged, which keeps the user ids and the extension out of the
  // log.
  LOG(INFO) << "MakeSelectContactsUrl "
            << (request ? std::to_string(request->dump().size()) + " bytes" : std::string("pointer nullptr."));
  // For the uids ["12", 34] the parameters hold panelTypes [2, 1], one panelTypeOptions entry for
  // type 2, requiredItems {"uids": ["12", "34"]} and maxItems 999. Each list or dictionary is
  // moved into its parent, so it must be filled before it is handed over.
  base::DictionaryValue params;
  auto panel_types = std::make_unique<base::ListValue>();
  panel_types->AppendInteger(Panel_FRIEND);
  panel_types->AppendInteger(Panel_ORG);
  params.SetList("panelTypes", std::move(panel_types));
  auto option = std::make_unique<base::DictionaryValue>();
  option->SetInteger("type", Panel_FRIEND);
  option->SetBoolean("enableVonmirVisibility", true);
  auto options = std::make_unique<base::ListValue>();
  options->Append(std::move(option));
  params.SetList("panelTypeOptions", std::move(options));
  auto uids = std::make_unique<base::ListValue>();
  // The checks are repeated because this function can be called with any request; a null or
  // unsuitable one gives an empty list instead of a failure.
  if (request && request->isMap() && request->has("uids") && request->at("uids").isArray()) {
    // Integer ids are written as text, so the page gets one kind of entry. The integers of
    // base::Value are also only 32 bits wide and could not hold a 64-bit id.
    for (const Variant& uid : request->at("uids").asConstArray()) {
      if (uid.isString())
        uids->AppendString(uid.asConstString());
      else if (uid.isInt64())
        uids->AppendString(std::to_string(uid.asInt64()));
      else if (uid.isUint64())
        uids->AppendString(std::to_string(uid.asUint64()));
    }
  }
  auto required = std::make_unique<base::DictionaryValue>();
  required->SetList("uids", std::move(uids));
  params.SetDictionary("requiredItems", std::move(required));
  params.SetInteger("maxItems", DEFAULT_MAX_ITEM_COUNT);
  std::string json;
  base::JSONWriter::Write(params, &json);

  // Both values are encoded because JSON quotes and braces do not belong in a query, and an "&"
  // inside the extension would otherwise begin a new parameter.
  std::string url =
      biz::WebContentManager::Instance().GetHtmlPath("createConversation") + "?params=" + utility::encodeUrl(json);
  if (request && request->isMap() && request->has("extension") && request->at("extension").isString())
    url += "&extension=" + utility::encodeUrl(request->at("extension").asConstString());
  return url;
}

void CreateConversation(const VariantPtr& answer, const ViewModelWeekPtr& thisWeak) {
  if (!answer || !answer->isMap())
    return;
  // The references taken below point into this local map, so it has to live until the end of the
  // function.
  const Variant::Map fields = answer->asConstMap();
  // All five keys must be present before at() is used on them; a missing one ends the call without
  // a log entry.
  for (const char* key : {"selectedUids", "convName", "convTag", "convOrgId", "convIcon"}) {
    if (!fields.count(key))
      return;
  }
  const Variant& selected = fields.at("selectedUids");
  const Variant& tag = fields.at("convTag");
  if (!selected.isArray() || !fields.at("convName").isString() || !fields.at("convOrgId").isString() ||
      !fields.at("convIcon").isString() || !(tag.isInt64() || tag.isUint64())) {
    LOG(WARNING) << "CreateConversation: picker answer of the wrong kind refused";
    return;
  }
  // The toast path is optional and stays empty when absent, but one of the wrong kind refuses the
  // whole answer.
  std::string toast_rout_path;
  auto path = fields.find("toast_rout_path");
  if (path != fields.end()) {
    if (!path->second.isString()) {
      LOG(WARNING) << "CreateConversation: picker answer of the wrong kind refused";
      return;
    }
    toast_rout_path = path->second.asConstString();
  }

  const int64_t own = biz::CurrentUser::GetOpenId();
  // The user comes first and is counted, so the size decides the kind of chat. With own id 7, the
  // selection ["7", "9"] gives {7, 9} and a one-to-one chat with 9, ["9", "11"] gives three
  // members and a group, and ["7"] leaves one member and starts nothing.
  std::vector<int64_t> members{own};
  for (const Variant& entry : selected.asConstArray()) {
    int64_t uid = 0;
    // A prefix of a malformed id would name somebody else.
    if (!entry.isString() || !base::StringToInt64(entry.asConstString(), &uid)) {
      LOG(WARNING) << "CreateConversation: a selected id that is not a number is skipped";
      continue;
    }
    if (uid != own)
      members.push_back(uid);
  }
  if (members.size() == 2) {
    CreateSingleConversation(own, members[1], toast_rout_path, thisWeak);
  } else if (members.size() > 2) {
    CreateGroupConversation(members, fields.at("convName").asConstString(), fields.at("convIcon").asConstString(),
                            toast_rout_path, thisWeak);
  }
}

void CreateSingleConversation(int64_t my_uid, int64_t peer_uid, const std::string& toast_rout_path,
                              const ViewModelWeekPtr& thisWeak) {
  if (my_uid == peer_uid)
    LOG(ERROR) << "my_uid == peer_uid, " << my_uid << " == " << peer_uid;
  // The cid follows from the two user ids, so an existing conversation can be looked up before a
  // new one is requested.
  const std::string cid = biz::IMConversation::MakeSingleCid(my_uid, peer_uid);
  auto on_success = OnCreated("vx_create_single_conversation_success", toast_rout_path, thisWeak);
  auto on_failure = OnFailed(toast_rout_path, thisWeak);
  // Any failed lookup, whatever its error, leads to the creation call, and only a failure of that
  // second call reaches the toast. Success is reported alike for a found and a newly created
  // conversation.
  biz::IMConversation::Instance().GetConversation(
      cid, on_success, [peer_uid, on_success, on_failure](const biz::ErrorResult&) {
        biz::IMConversation::Instance().CreateSingleConversation(peer_uid, on_success, on_failure);
      });
}

void CreateGroupConversation(const std::vector<int64_t>& uids, const std::string& conv_name,
                             const std::string& conv_icon_media_id, const std::string& toast_rout_path,
                             const ViewModelWeekPtr& thisWeak) {
  // Unlike the one-to-one case there is no lookup first: each call asks for a new group. From
  // CreateConversation the list arrives with the user's own id in front.
  biz::IMConversation::Instance().CreateGroupConversation(
      uids, conv_name, conv_icon_media_id, OnCreated("vx_create_group_conversation_success", toast_rout_path, thisWeak),
      OnFailed(toast_rout_path, thisWeak));
}

}  // namespace client_zell
