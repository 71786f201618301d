// The family `message`: what the chat's web message list calls to page through a conversation, look up, send
// again, forward, recall and delete a message, mark messages read, fetch an image's thumbnail, open viewers
// and message files, and hand a message to the chat input (quote, copy, re-edit).
//
// Every method runs on the UI thread and returns at once; the message facade answers on the file-background
// or the engine's thread, and the answers go from there through the query's callback (which moves them to the
// UI thread). Events for the page's host always go from a task posted to the UI thread (only the toast of a
// missing file is sent at once), so they reach the host after the method has returned.
//
// Local files: a page names a file only as the client showed it (biz/biz_others/local_file_url.h); a path the
// client never showed is neither opened nor handed to the host for saving.
//
// Files: message_handler.cc (lookups, acting on one message, read state, the chat input), message_viewers.cc
// (thumbnails and viewers), message_files.cc (saving and opening message files).
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_MESSAGE_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_MESSAGE_HANDLER_H_

#include <functional>
#include <string>

#include "biz/im/im_message.h"
#include "vonmir_jsapi_handlers/browser/base_handler.h"
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"

// The names the client does not serve, each by its own method, in the table's order.
// clang-format off
#define VONMIR_MESSAGE_REFUSED(X) \
  X(OnGetTop1UnreadMessage)            \
  X(OnGetAndSaveMessageById)           \
  X(OnDecryptMessage)                  \
  X(OnSendCodeMessage)                 \
  X(OnGetImageMessage)                 \
  X(OnGetLinkMessage)                  \
  X(OnSendImageWithMediaId)            \
  X(OnAddCustomEmotion)                \
  X(OnPopCustomEmotionMenu)            \
  X(OnGetEmotionPackageList)           \
  X(OnGetEmotionPackageDetail)         \
  X(OnShowEmotionShop)                 \
  X(OnSetMyEmotionPackage)             \
  X(OnGetMyEmotionPackage)             \
  X(OnSendCustomMessage)               \
  X(OnForwardQuillbinFile)             \
  X(OnShieldMessage)                   \
  X(OnShieldVizoduMsg)                 \
  X(OnComboForwardTotally)             \
  X(OnComboForwardOneByOne)            \
  X(OnBatchDeleteMessage)              \
  X(OnInsertDefaultEmotion)            \
  X(OnUpdateToView)                    \
  X(OnListMemberStatus)                \
  X(OnComboCopy)                       \
  X(OnGetKavroCardData)                \
  X(OnOpenOnlineDocModifyStatusViewer) \
  X(OnTranslateMsg)                    \
  X(OnAutoTranslateMsg)                \
  X(OnUndoTranslatedMsg)               \
  X(OnAutoTransformAudioToText)        \
  X(OnOpenImageViewerWithUrl)          \
  X(OnOpenVideoViewerWithUrl)          \
  X(OnPreviewAttach)                   \
  X(OnPreviewFile)                     \
  X(OnPreviewImage)                    \
  X(OnCancelSendMessage)               \
  X(OnIsReplySupport)                  \
  X(OnAddEmotion)                      \
  X(OnSendTextMsg)                     \
  X(OnPreviewComboMessage)             \
  X(OnListComboMsgInfo)                \
  X(OnMsgToClipboard)                  \
  X(OnEditSpaceFileOnline)             \
  X(OnEditBrindoFile)                  \
  X(OnLocalEditSpaceFile)              \
  X(OnOpenLikeEmotionView)             \
  X(OnListRecommendAnswers)            \
  X(OnSendAnswerDirect)                \
  X(OnEditAnswer)                      \
  X(OnRecommendAnswerFeedback)         \
  X(OnTransformAudioToText)            \
  X(OnUndoTransformAudioToText)        \
  X(OnSendLinkFile)                    \
  X(OnOpenLinkFile)                    \
  X(OnOpenLinkFileFolder)              \
  X(OnEditLinkFile)                    \
  X(OnOpenLinkFileByDentryLink)        \
  X(OnOpenLinkFileFolderByDentryLink)  \
  X(OnOnlineEditEncryptFile)           \
  X(OnModifyTranslated)                \
  X(OnTranslateInputText)              \
  X(OnIgnoreSecurityTip)               \
  X(OnLocalPreview)                    \
  X(OnReplyEmotion)                    \
  X(OnReplyMessage)                    \
  X(OnGetTopicReplys)                  \
  X(OnGetTopicEmotions)                \
  X(OnGetTopic)                        \
  X(OnOpenTopicDetail)                 \
  X(OnFocusMessage)                    \
  X(OnScoreTranslatedData)             \
  X(OnSendRichTextMsg)                 \
  X(OnInsertKeyValueToLocalExtension)  \
  X(OnSendTextMsgByMid)                \
  X(OnComboSaveImageFiles)
// clang-format on

namespace client_zell {
namespace jsapi_handler {

class MessageHandler : public HandlerFamily<MessageHandler> {
 public:
  static const std::string cef_declare_sdk_name_;  // "message"
  static bool registed_jsapi_sdk_item_description;

  // 98 rows for 97 names: "getMessageById" is described twice, the second time with the property "msg".
  static const Table& Apis();

  // Lookups.
  ApiMember OnListMessage;
  ApiMember OnListRedEnvelopeMessage;
  ApiMember OnGetMessageById;

  // Acting on one message.
  ApiMember OnResendMessage;
  // Loads the message and hands it to the page's host as "forward_msg"; the page's query is answered only
  // when the message cannot be loaded.
  ApiMember OnForwardMessage;
  ApiMember OnRecallMessage;
  ApiMember OnRecallVizoduMsg;
  ApiMember OnDeleteMessage;

  // Read state.
  ApiMember OnUpdateToRead;

  // Thumbnails (message_viewers.cc): an image message's thumbnail, fetched into the media cache, answered as
  // its local-file address.
  ApiMember OnGetImageMessageThumb;

  // Viewers (message_viewers.cc): host events, except the map, which the desktop opens. Only
  // "openVideoViewer" and "openGeoLocationViewer" ever refuse or answer.
  ApiMember OnOpenReadStatusViewer;
  ApiMember OnOpenImageViewer;
  ApiMember OnOpenImageViewerEx;
  ApiMember OnOpenVideoViewer;
  ApiMember OnOpenGeoLocationViewer;

  // Message files (message_files.cc).
  ApiMember OnSaveImageFile;
  // [null] at once; for a missing file the chat's view-model is asked to update the stored path, and its
  // answer ends the query with a failure.
  ApiMember OnOpenMessageFile;

  // The chat input: host events, never an answer.
  ApiMember OnQuoteMessage;
  ApiMember OnCopyMessage;
  ApiMember OnReeditRecallMessage;
  // Taken and ignored.
  ApiMember OnSendLocalImage;

  // Every API the client does not serve: false, so the page gets 306 for its path.
  VONMIR_MESSAGE_REFUSED(VONMIR_JSAPI_MEMBER)

 private:
  // Recall and delete: two texts, the argument line, then an empty reply list or the failure; a list it
  // cannot take is refused by the short name.
  struct OneMessageAct {
    const char* short_name;
    bool needs_valid_list;
    const char* failure_line;
    std::function<void(const std::string& cid, const std::string& mid, biz::IMMessage::DoneCallback done,
                       biz::IMMessage::FailureCallback fail)>
        call;
  };
  bool ActOnOneMessage(CefRefPtr<CefListValue> arguments, CefRefPtr<Callback> callback, const OneMessageAct& act);
  // Starts the desktop's opener of `target` (a file or an address; with `folder`, the folder holding it) off the
  // UI thread, without waiting for it, as starting it forks the client and the file thread serves every facade
  // call of the family; when none starts, the page's host shows `no_program` as an error toast. Any thread.
  static void OpenOnDesktop(int browser_id, const std::string& target, bool folder, const std::string& no_program);
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_MESSAGE_HANDLER_H_
