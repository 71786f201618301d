/*
 * Serves the page API family "message". A table ties each API name to a method; the method checks
 * its arguments, copies what it needs out of them and calls the message engine, whose success or
 * failure function usually ends the query. Those functions may run after the method has returned,
 * so they capture ids, callback and browser by value. Quoting, copying, forwarding and re-editing
 * instead hand an event to the page's host, and their success paths leave the callback unused.
 * Recall and delete share one body, ActOnOneMessage.
 */
#include "vonmir_jsapi_handlers/browser/message_handler.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/i18n_manager.h"
#include "biz/contact/current_user.h"
#include "biz/im/im_message.h"
#include "biz/im/im_message_dict.h"
#include "biz/im/im_message_util.h"
#include "vonmir_jsapi_handlers/browser/page_host.h"

namespace client_zell {
namespace jsapi_handler {

// A std::string at namespace scope is built during static initialization, so another source file's
// static initializer must not count on it being ready.
const std::string MessageHandler::cef_declare_sdk_name_ = "message";
bool MessageHandler::registed_jsapi_sdk_item_description = false;

namespace {

using ostrel::yorb::OVXMessage;
using Callback = BaseHandler::Callback;

// The services this family calls exist before the first query.
const bool kServicesMade = [] {
  // The lambda runs while this file's statics are initialized, and the calls are made only for
  // their effect of creating the services. The constant exists to give the lambda a moment to run;
  // without it each service would first be made by whichever query touches it. What the
  // constructors use must therefore be ready that early.
  biz::I18NManager::Instance();
  biz::CurrentUser::Instance();
  biz::IMMessage::Instance();
  return true;
}();

// A business failure ends the query with its code and reason, after the API's line.
biz::IMMessage::FailureCallback EndWithFailure(CefRefPtr<Callback> callback, const char* line) {
  // `line` is kept as a pointer and read when the error arrives, so callers must pass text with
  // static lifetime, as the literals and kRecallFailed have. The captured reference keeps the
  // callback alive until then.
  return [callback, line](const biz::ErrorResult& error) {
    LOG(ERROR) << line << error.debugString();
    // Failure reaches the page's failure callback. OnResendMessage chooses CallbackErrorResult
    // instead, which reaches the success callback.
    callback->Failure(error.code(), CefString(error.reason()));
  };
}

// An empty reply list.
biz::IMMessage::DoneCallback AnswerEmpty(CefRefPtr<Callback> callback) {
  // The list is created when the engine reports success, not when this function is built, so each
  // answer has a list of its own.
  return [callback] { callback->Success(CefListValue::Create()); };
}

// Does not test the index: callers compare GetSize() with the expected count before they read.
std::string Text(const CefRefPtr<CefListValue>& arguments, size_t index) {
  return arguments->GetString(index).ToString();
}

// The dictionary at `index`; null for any other value.
CefRefPtr<CefDictionaryValue> DictionaryAt(const CefRefPtr<CefListValue>& arguments, size_t index) {
  // Asking for the type first lets a caller test a single null for every wrong kind of value. A
  // dictionary that comes back still needs its own IsValid() test, which OnQuoteMessage makes.
  return arguments->GetType(index) == VTYPE_DICTIONARY ? arguments->GetDictionary(index) : nullptr;
}

// A signed decimal number; a text that is no whole number gives the value of its leading digits, 0 without.
int64_t LeadingNumber(const std::string& text) {
  // "120abc" gives 120, "-5" gives -5 and "abc" gives 0. strtoll skips leading white space, and a
  // number beyond 64 bits stops at the nearest limit instead of wrapping. A bad text can therefore
  // not be told from a real 0.
  return std::strtoll(text.c_str(), nullptr, 10);
}

// Both recalls log this one text when they fail.
const char kRecallFailed[] = "web api RecallMessage biz fail, err: ";

// Gives the engine's member call the plain signature that OneMessageAct::call is filled with, so
// both recall methods can name the same function.
void Recall(const std::string& cid, const std::string& mid, biz::IMMessage::DoneCallback done,
            biz::IMMessage::FailureCallback fail) {
  biz::IMMessage::Instance().RecallMessage(cid, mid, done, fail);
}

}  // namespace

// Description and dispatch order. The second "getMessageById" is described only: the first row serves it.
const MessageHandler::Table& MessageHandler::Apis() {
  // Keeps the rows short; F has no meaning outside this function.
  typedef MessageHandler F;
  // Built on the first call and shared by reference from then on; C++ makes that first
  // construction happen once even with several threads. Each row holds the API name, how it is
  // described, its property and the method that runs it. Since the first row with a name serves
  // it, a new row that repeats an earlier name would never be dispatched. A row that only
  // describes has nullptr for its method.
  static const Table apis = {
      {"listMessage", Described::kAsync, kEmptyProperty, &F::OnListMessage},
      {"listRedEnvelopeMessage", Described::kAsync, kEmptyProperty, &F::OnListRedEnvelopeMessage},
      {"getTop1UnreadMessage", Described::kAsync, kEmptyProperty, &F::OnGetTop1UnreadMessage},
      {"getMessageById", Described::kAsync, kEmptyProperty, &F::OnGetMessageById},
      {"getAndSaveMessageById", Described::kAsync, kEmptyProperty, &F::OnGetAndSaveMessageById},
      {"decryptMessage", Described::kAsync, kEmptyProperty, &F::OnDecryptMessage},
      {"sendCodeMessage", Described::kAsync, kEmptyProperty, &F::OnSendCodeMessage},
      {"getImageMessage", Described::kAsync, kEmptyProperty, &F::OnGetImageMessage},
      {"getLinkMessage", Described::kAsync, kEmptyProperty, &F::OnGetLinkMessage},
      {"sendImageWithMediaId", Described::kAsync, kEmptyProperty, &F::OnSendImageWithMediaId},
      {"addCustomEmotion", Described::kAsync, kEmptyProperty, &F::OnAddCustomEmotion},
      {"popCustomEmotionMenu", Described::kAsync, kEmptyProperty, &F::OnPopCustomEmotionMenu},
      {"getEmotionPackageList", Described::kAsync, kEmptyProperty, &F::OnGetEmotionPackageList},
      {"getEmotionPackageDetail", Described::kAsync, kEmptyProperty, &F::OnGetEmotionPackageDetail},
      {"showEmotionShop", Described::kAsync, kEmptyProperty, &F::OnShowEmotionShop},
      {"setMyEmotionPackage", Described::kAsync, kEmptyProperty, &F::OnSetMyEmotionPackage},
      {"getMyEmotionPackage", Described::kAsync, kEmptyProperty, &F::OnGetMyEmotionPackage},
      {"sendCustomMessage", Described::kAsync, kEmptyProperty, &F::OnSendCustomMessage},
      {"resendMessage", Described::kAsync, kEmptyProperty, &F::OnResendMessage},
      {"forwardMessage", Described::kAsync, kEmptyProperty, &F::OnForwardMessage},
      {"forwardQuillbinFile", Described::kAsync, kEmptyProperty, &F::OnForwardQuillbinFile},
      {"recallMessage", Described::kAsync, kEmptyProperty, &F::OnRecallMessage},
      {"recallVizoduMsg", Described::kAsync, kEmptyProperty, &F::OnRecallVizoduMsg},
      {"shieldMessage", Described::kAsync, kEmptyProperty, &F::OnShieldMessage},
      {"shieldVizoduMsg", Described::kAsync, kEmptyProperty, &F::OnShieldVizoduMsg},
      {"comboForwardTotally", Described::kAsync, kEmptyProperty, &F::OnComboForwardTotally},
      {"comboForwardOneByOne", Described::kAsync, kEmptyProperty, &F::OnComboForwardOneByOne},
      {"deleteMessage", Described::kAsync, kEmptyProperty, &F::OnDeleteMessage},
      {"batchDeleteMessage", Described::kAsync, kEmptyProperty, &F::OnBatchDeleteMessage},
      {"insertDefaultEmotion", Described::kAsync, kEmptyProperty, &F::OnInsertDefaultEmotion},
      {"updateToRead", Described::kAsync, kEmptyProperty, &F::OnUpdateToRead},
      {"updateToView", Described::kAsync, kEmptyProperty, &F::OnUpdateToView},
      {"listMemberStatus", Described::kAsync, kEmptyProperty, &F::OnListMemberStatus},
      {"comboCopy", Described::kAsync, kEmptyProperty, &F::OnComboCopy},
      {"getImageMessageThumb", Described::kAsync, kEmptyProperty, &F::OnGetImageMessageThumb},
      {"getKavroCardData", Described::kAsync, kEmptyProperty, &F::OnGetKavroCardData},
      {"openReadStatusViewer", Described::kAsync, kNoProperty, &F::OnOpenReadStatusViewer},
      {"openOnlineDocModifyStatusViewer", Described::kAsync, kNoProperty, &F::OnOpenOnlineDocModifyStatusViewer},
      {"translateMsg", Described::kAsync, kNoProperty, &F::OnTranslateMsg},
      {"autoTranslateMsg", Described::kAsync, kNoProperty, &F::OnAutoTranslateMsg},
      {"undoTranslatedMsg", Described::kAsync, kNoProperty, &F::OnUndoTranslatedMsg},
      {"autoTransformAudioToText", Described::kAsync, kNoProperty, &F::OnAutoTransformAudioToText},
      {"openGeoLocationViewer", Described::kAsync, kNoProperty, &F::OnOpenGeoLocationViewer},
      {"openImageViewer", Described::kAsync, kNoProperty, &F::OnOpenImageViewer},
      {"openImageViewerEx", Described::kAsync, kNoProperty, &F::OnOpenImageViewerEx},
      {"openImageViewerWithUrl", Described::kAsync, kNoProperty, &F::OnOpenImageViewerWithUrl},
      {"openVideoViewer", Described::kAsync, kNoProperty, &F::OnOpenVideoViewer},
      {"openVideoViewerWithUrl", Described::kAsync, kNoProperty, &F::OnOpenVideoViewerWithUrl},
      {"previewAttach", Described::kAsync, kNoProperty, &F::OnPreviewAttach},
      {"previewFile", Described::kAsync, kNoProperty, &F::OnPreviewFile},
      {"previewImage", Described::kAsync, kNoProperty, &F::OnPreviewImage},
      {"saveImageFile", Described::kAsync, kNoProperty, &F::OnSaveImageFile},
      {"cancelSendMessage", Described::kAsync, kNoProperty, &F::OnCancelSendMessage},
      {"getMessageById", Described::kAsync, "msg", nullptr},
      {"openMessageFile", Described::kAsync, kNoProperty, &F::OnOpenMessageFile},
      {"isReplySupport", Described::kAsync, kEmptyProperty, &F::OnIsReplySupport},
      {"quoteMessage", Described::kAsync, kNoProperty, &F::OnQuoteMessage},
      {"addEmotion", Described::kAsync, kNoProperty, &F::OnAddEmotion},
      {"sendTextMsg", Described::kAsync, kNoProperty, &F::OnSendTextMsg},
      {"sendLocalImage", Described::kAsync, kNoProperty, &F::OnSendLocalImage},
      {"previewComboMessage", Described::kAsync, kNoProperty, &F::OnPreviewComboMessage},
      {"listComboMsgInfo", Described::kAsync, kNoProperty, &F::OnListComboMsgInfo},
      {"msgToClipboard", Described::kAsync, kNoProperty, &F::OnMsgToClipboard},
      {"editSpaceFileOnline", Described::kAsync, kNoProperty, &F::OnEditSpaceFileOnline},
      {"editBrindoFile", Described::kAsync, kNoProperty, &F::OnEditBrindoFile},
      {"localEditSpaceFile", Described::kAsync, kNoProperty, &F::OnLocalEditSpaceFile},
      {"openLikeEmotionView", Described::kAsync, kNoProperty, &F::OnOpenLikeEmotionView},
      {"listRecommendAnswers", Described::kAsync, kEmptyProperty, &F::OnListRecommendAnswers},
      {"sendAnswerDirect", Described::kAsync, kNoProperty, &F::OnSendAnswerDirect},
      {"editAnswer", Described::kAsync, kNoProperty, &F::OnEditAnswer},
      {"recommendAnswerFeedback", Described::kAsync, kNoProperty, &F::OnRecommendAnswerFeedback},
      {"copyMessage", Described::kAsync, kNoProperty, &F::OnCopyMessage},
      {"transformAudioToText", Described::kAsync, kNoProperty, &F::OnTransformAudioToText},
      {"undoTransformAudioToText", Described::kAsync, kNoProperty, &F::OnUndoTransformAudioToText},
      {"sendLinkFile", Described::kAsync, kNoProperty, &F::OnSendLinkFile},
      {"openLinkFile", Described::kAsync, kNoProperty, &F::OnOpenLinkFile},
      {"openLinkFileFolder", Described::kAsync, kNoProperty, &F::OnOpenLinkFileFolder},
      {"editLinkFile", Described::kAsync, kNoProperty, &F::OnEditLinkFile},
      {"openLinkFileByDentryLink", Described::kAsync, kNoProperty, &F::OnOpenLinkFileByDentryLink},
      {"openLinkFileFolderByDentryLink", Described::kAsync, kNoProperty, &F::OnOpenLinkFileFolderByDentryLink},
      {"onlineEditEncryptFile", Described::kAsync, kNoProperty, &F::OnOnlineEditEncryptFile},
      {"modifyTranslated", Described::kAsync, kNoProperty, &F::OnModifyTranslated},
      {"translateInputText", Described::kAsync, kNoProperty, &F::OnTranslateInputText},
      {"reeditRecallMessage", Described::kAsync, kNoProperty, &F::OnReeditRecallMessage},
      {"ignoreSecurityTip", Described::kAsync, kEmptyProperty, &F::OnIgnoreSecurityTip},
      {"localPreview", Described::kAsync, kNoProperty, &F::OnLocalPreview},
      {"replyEmotion", Described::kAsync, kNoProperty, &F::OnReplyEmotion},
      {"replyMessage", Described::kAsync, kNoProperty, &F::OnReplyMessage},
      {"getTopicReplys", Described::kAsync, kNoProperty, &F::OnGetTopicReplys},
      {"getTopicEmotions", Described::kAsync, kNoProperty, &F::OnGetTopicEmotions},
      {"getTopic", Described::kAsync, kNoProperty, &F::OnGetTopic},
      {"openTopicDetail", Described::kAsync, kNoProperty, &F::OnOpenTopicDetail},
      {"focusMessage", Described::kAsync, kNoProperty, &F::OnFocusMessage},
      {"scoreTranslatedData", Described::kAsync, kEmptyProperty, &F::OnScoreTranslatedData},
      {"sendRichTextMsg", Described::kAsync, kEmptyProperty, &F::OnSendRichTextMsg},
      {"insertKeyValueToLocalExtension", Described::kAsync, kNoProperty, &F::OnInsertKeyValueToLocalExtension},
      {"sendTextMsgByMid", Described::kAsync, kEmptyProperty, &F::OnSendTextMsgByMid},
      {"comboSaveImageFiles", Described::kAsync, kEmptyProperty, &F::OnComboSaveImageFiles},
  };
  return apis;
}

// Fixes the class name and leaves a macro with the method as its one parameter, which is the form
// handed to VONMIR_MESSAGE_REFUSED on the next line. The #undef that follows keeps the helper from
// reaching the rest of the file.
#define VONMIR_MESSAGE_REFUSE(method) VONMIR_JSAPI_REFUSED(MessageHandler, method)
VONMIR_MESSAGE_REFUSED(VONMIR_MESSAGE_REFUSE)
#undef VONMIR_MESSAGE_REFUSE

bool MessageHandler::OnListMessage(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                   CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // All five values must be there: conversation, cursor, count, direction and options. A wrong
  // count is answered and returns false, whereas OnResendMessage returns true after its refusal.
  if (arguments->GetSize() != 5) {
    CallbackInvalidArguments("ListMessage", callback);
    return false;
  }
  const std::string cid = Text(arguments, 0);
  // The cursor comes as text because it is 64 bits wide and GetInt reads only 32. A text without a
  // leading number starts from 0.
  const int64_t cursor = LeadingNumber(Text(arguments, 1));
  const int32_t count = arguments->GetInt(2);
  const bool is_forward = arguments->GetBool(3);
  bool is_recent = false;
  // The fifth place must be filled, but any value that is not a dictionary simply leaves
  // `is_recent` false and is no error.
  if (arguments->GetType(4) == VTYPE_DICTIONARY) {
    CefRefPtr<CefDictionaryValue> options = arguments->GetDictionary(4);
    // A missing "isFirstPull", or one that is not a boolean, counts as false; the text "true" does
    // too.
    is_recent = options->GetType("isFirstPull") == VTYPE_BOOL && options->GetBool("isFirstPull");
  }
  biz::IMMessage::Instance().ListMessage(
      cid, cursor, count, is_forward, is_recent,
      [callback](const std::vector<OVXMessage>& msgs) {
        CefRefPtr<CefListValue> list = CefListValue::Create();
        // The list's size is always the next free index, so the first message lands at 0, the
        // second at 1, and the engine's order is kept. No messages at all is a success with an
        // empty list.
        for (const OVXMessage& msg : msgs)
          list->SetDictionary(list->GetSize(), biz::getMessageModelDict(msg));
        CallbackSucessResult(callback, list);
      },
      EndWithFailure(callback, "web api ListMessage biz fail, err: "));
  return true;
}

// Ends every call with code 4 without reading the arguments. The API keeps its row in the table,
// so a page that calls it gets a definite failure.
bool MessageHandler::OnListRedEnvelopeMessage(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                              CefRefPtr<CefListValue>, CefRefPtr<Callback> callback) {
  callback->Failure(4, "not support");
  return true;
}

// Fetches one message by conversation and message id. The answer is built by getMessageModelDict,
// the same function that makes the items of OnListMessage, so a page can read both alike.
bool MessageHandler::OnGetMessageById(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                      CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (arguments->GetSize() != 2) {
    CallbackInvalidArguments("GetMessageById", callback);
    return false;
  }
  const std::string cid = Text(arguments, 0);
  const std::string mid = Text(arguments, 1);
  LOG(INFO) << "web api GetMessageById arg: cid=" << cid << ", mid=" << mid;
  biz::IMMessage::Instance().GetMessageById(
      cid, mid, [callback](const OVXMessage& msg) { CallbackSucessResult(callback, biz::getMessageModelDict(msg)); },
      EndWithFailure(callback, "web api GetMessageById biz fail, err: "));
  return true;
}

// Names the message by `localid`, which goes to the engine's ResendMessage, and not by the `mid`
// the neighbouring methods use. The message the engine returns is ignored: the page gets a plain
// success.
bool MessageHandler::OnResendMessage(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                     CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // Validity is tested before the size, because the contents of an invalid list must not be relied
  // on.
  if (!arguments->IsValid() || arguments->GetSize() != 2) {
    CallbackInvalidArguments("ResendMessage", callback);
    return true;
  }
  const std::string cid = Text(arguments, 0);
  const std::string localid = Text(arguments, 1);
  LOG(INFO) << "web api ResendMessage arg, cId: " << cid << ",  uuid: " << localid;
  biz::IMMessage::Instance().ResendMessage(
      cid, localid, [callback](const OVXMessage&) { CallbackSucessResult(callback); },
      // The page hears of a refused resend in its success callback.
      [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "web api ResendMessage biz fail, err: " << error.debugString();
        CallbackErrorResult(callback, error.code(), error.reason());
      });
  return true;
}

// Looks the message up and then hands the forwarding to the page's host as "forward_msg". Only a
// failure uses the callback. The captured browser reference keeps that object alive until the
// engine answers.
bool MessageHandler::OnForwardMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                      CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (arguments->GetSize() != 2) {
    CallbackInvalidArguments("ForwardMessage", callback);
    return false;
  }
  const std::string cid = Text(arguments, 0);
  const std::string mid = Text(arguments, 1);
  LOG(INFO) << "web api ForwardMessage arg, str_from_cId=" << cid << ", str_mId=" << mid;
  biz::IMMessage::Instance().GetMessageById(
      cid, mid,
      [browser, cid, mid](const OVXMessage& msg) {
        CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
        event->SetString("cid", cid);
        event->SetString("mid", mid);
        // The one value the lookup was needed for: both ids were known beforehand, but the content
        // type can only be read from the message itself.
        event->SetInt("type", biz::getContentType(msg));
        PostPageHostEvent(browser, "forward_msg", event);
      },
      EndWithFailure(callback, "web api ForwardMessage biz fail, err: "));
  return true;
}

// The common body of the two recalls and the delete: check, read both ids, log, then run
// `act.call` with one function for each outcome. `act` refers to a temporary in the caller and is
// used only before this returns. Its `failure_line` is different: EndWithFailure keeps that
// pointer, so it must be static text.
bool MessageHandler::ActOnOneMessage(CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback,
                                     const OneMessageAct& act) {
  // Each API decides whether an invalid list is tested for separately; the count of two is
  // required in every case.
  if ((act.needs_valid_list && !arguments->IsValid()) || arguments->GetSize() != 2) {
    CallbackInvalidArguments(act.short_name, callback);
    return false;
  }
  const std::string cid = Text(arguments, 0);
  const std::string mid = Text(arguments, 1);
  LOG(INFO) << "web api " << act.short_name << "  arg: cid=" << cid << ", mid=" << mid;
  // Success answers an empty list and failure ends the query with the engine's code and reason, so
  // the act itself never touches the callback.
  act.call(cid, mid, AnswerEmpty(callback), EndWithFailure(callback, act.failure_line));
  return true;
}

// The braces fill OneMessageAct in order: name for the log and the refusal, validity test, failure
// line, call. Changing the order of its fields means changing every such list.
bool MessageHandler::OnRecallMessage(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                     CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  return ActOnOneMessage(arguments, callback, {"RecallMessage", false, kRecallFailed, Recall});
}

// Recalls through the same engine call as OnRecallMessage. The differences are the name in the log
// and the refusal, and that an invalid list is refused explicitly. A failure logs the shared
// kRecallFailed text, so that line does not tell which API was used.
bool MessageHandler::OnRecallVizoduMsg(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                       CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  return ActOnOneMessage(arguments, callback, {"RecallVizoduMsg", true, kRecallFailed, Recall});
}

bool MessageHandler::OnDeleteMessage(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                     CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  // The lambda captures nothing and only forwards to DeleteMessage, doing for the delete what
  // Recall does for the recalls. Its failure line is a literal and so outlives this call.
  return ActOnOneMessage(
      arguments, callback,
      {"DeleteMessage", false, "web api DeleteMessage biz fail, err: ",
       [](const std::string& cid, const std::string& mid, biz::IMMessage::DoneCallback done,
          biz::IMMessage::FailureCallback fail) { biz::IMMessage::Instance().DeleteMessage(cid, mid, done, fail); }});
}

// Marks any number of messages of one conversation as read with a single engine call. A wrong
// argument count and a second argument that is not a list are refused in different ways, but both
// return true.
bool MessageHandler::OnUpdateToRead(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                    CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback) {
  if (!arguments->IsValid() || arguments->GetSize() != 2) {
    LOG(ERROR) << "web api, invalid arguments";
    CallbackInvalidArguments("UpdateMessageToRead", callback);
    return true;
  }
  const std::string cid = Text(arguments, 0);
  // Anything but a list becomes null here, so the test below covers a wrong type and an invalid
  // list together.
  CefRefPtr<CefListValue> ids = arguments->GetType(1) == VTYPE_LIST ? arguments->GetList(1) : nullptr;
  if (!ids || !ids->IsValid()) {
    // The engine has not been called yet, so there is no error of its own to report; the page gets
    // the code and reason that a default-made ErrorResult carries.
    const biz::ErrorResult error;
    LOG(ERROR) << "web api UpdateToRead biz fail, err: " << error.reasonA();
    CallbackErrorResult(callback, error.code(), error.reason());
    return true;
  }
  // The ids are taken in the page's order with no test for blanks or repeats. An empty list is not
  // refused: the engine is then called with no ids.
  std::vector<std::string> message_ids;
  for (size_t i = 0; i < ids->GetSize(); ++i)
    message_ids.push_back(ids->GetString(i).ToString());
  // Fails the query as EndWithFailure would, but writes reasonA() to the log where that function
  // writes debugString(), hence the separate lambda.
  biz::IMMessage::Instance().UpdateMessageToRead(
      cid, message_ids, AnswerEmpty(callback), [callback](const biz::ErrorResult& error) {
        LOG(ERROR) << "web api UpdateToRead biz fail, err: " << error.reasonA();
        callback->Failure(error.code(), CefString(error.reason()));
      });
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The chat input.

bool MessageHandler::OnQuoteMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                    CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  // The callback parameter has no name here, so no path answers the query from this method. A
  // wrong count returns true, while a malformed message returns false.
  if (arguments->GetSize() != 1)
    return true;
  // The page passes a whole message and only two ids inside it are used. {baseMessage:
  // {conversationId: "c1", messageId: "m1"}} becomes the event {cid: "c1", mid: "m1"}.
  CefRefPtr<CefDictionaryValue> message = DictionaryAt(arguments, 0);
  if (!message || !message->IsValid())
    return false;
  // The nested value needs the same care as the outer one: its type is checked before it is read
  // as a dictionary, and null stands for anything else.
  CefRefPtr<CefDictionaryValue> base =
      message->GetType("baseMessage") == VTYPE_DICTIONARY ? message->GetDictionary("baseMessage") : nullptr;
  if (!base || !base->IsValid())
    return false;
  CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
  // The ids change names on the way: the page's "conversationId" and "messageId" become the "cid"
  // and "mid" used in the host's events.
  event->SetString("cid", base->GetString("conversationId"));
  event->SetString("mid", base->GetString("messageId"));
  PostPageHostEvent(browser, "reply_msg", event);
  return true;
}

// Sends only the two ids to the page's host; the message's content is not fetched here. A list of
// the wrong size is dropped without a log line or an answer.
bool MessageHandler::OnCopyMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                   CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  if (!arguments->IsValid() || arguments->GetSize() != 2)
    return true;
  CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
  event->SetString("cid", Text(arguments, 0));
  event->SetString("mid", Text(arguments, 1));
  PostPageHostEvent(browser, "copy_msg", event);
  return true;
}

// Works in up to three stages: ReEditMessage returns the recalled words, a quoted message is
// looked up if there is one, and `hand_back` posts the result to the page's host. The callback
// goes unused, so a failure shows only in the log.
bool MessageHandler::OnReeditRecallMessage(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int64_t,
                                           CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  if (arguments->GetSize() != 2) {
    LOG(ERROR) << "[CMessage] ReEditRecallMessage invalid param";
    return true;
  }
  const std::string cid = Text(arguments, 0);
  const std::string mid = Text(arguments, 1);
  LOG(INFO) << "ReditRecallMessage, cid=" << cid << ", mid=" << mid;
  // The words go back into the chat's box; a reply's quote (its conversation and the quoted message) with them.
  auto hand_back = [browser](const std::string& text, const std::string& quote_cid, const std::string& quote_mid) {
    // The lambda owns a browser reference and is itself copied into the engine's callbacks below,
    // so it stays usable after this method has returned.
    CefRefPtr<CefDictionaryValue> event = CefDictionaryValue::Create();
    event->SetString("message_content", text);
    // The quoted id alone decides. Without it both keys are left out, not sent blank, so the host
    // can tell a plain text from a reply by whether they are present.
    if (!quote_mid.empty()) {
      event->SetString("cid", quote_cid);
      event->SetString("mid", quote_mid);
    }
    PostPageHostEvent(browser, "reedit_msg", event);
  };
  biz::IMMessage::Instance().ReEditMessage(
      cid, mid,
      [cid, hand_back](int content_type, const std::string& text, const std::string& quoted_mid,
                       const std::map<std::string, std::string>&) {
        // For plain text the quoted id is not looked at, so the words go back without a quote.
        if (content_type == static_cast<int>(biz::MessageContentType::CONTENT_TYPE_TEXT)) {
          hand_back(text, std::string(), std::string());
          return;
        }
        // Past this test the message is markdown. Any other type is logged and nothing is posted,
        // so the chat's box stays as it was.
        if (content_type != static_cast<int>(biz::MessageContentType::CONTENT_TYPE_ROBOT_MARKDOWN)) {
          LOG(ERROR) << "ReEditRecallMessage failed, invalid message type";
          return;
        }
        // Markdown that quotes nothing needs no second engine call and goes back at once.
        if (quoted_mid.empty()) {
          hand_back(text, std::string(), std::string());
          return;
        }
        // The quote comes back only while its message can still be quoted; the words come back in any case.
        biz::IMMessage::Instance().MessageConvertToMarkdown(
            cid, quoted_mid,
            [hand_back, text](const std::string& quote_cid, const std::string& quote_mid, const std::string&, long,
                              const std::string&, const std::string&) { hand_back(text, quote_cid, quote_mid); },
            [hand_back, text](const biz::ErrorResult& error) {
              LOG(ERROR) << "ReeditMessage failed"
                         << ",code = " << error.code() << ",reason=" << error.debugString();
              // The two blank strings make `hand_back` leave the quote's keys out, so the event
              // has the same form as for a message that never quoted anything.
              hand_back(text, std::string(), std::string());
            });
      },
      [cid, mid](const biz::ErrorResult& error) {
        // Here the recalled words themselves could not be had, so nothing is posted; a failed
        // quote lookup, by contrast, still returns the text.
        LOG(ERROR) << "ReEditRecallMessage failed"
                   << ", reason =" << error.debugString() << ", cid=" << cid << ", mid=" << mid;
      });
  return true;
}

// Takes the call without reading its arguments or using the callback. The "sendLocalImage" row in
// Apis() points here.
bool MessageHandler::OnSendLocalImage(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, CefRefPtr<CefListValue>,
                                      CefRefPtr<Callback>) {
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
