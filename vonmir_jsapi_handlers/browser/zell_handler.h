// The `zell` family: the full urgent-notice API is declared to every page, but none of it is served here (the
// edition's pages use `pzzell`). Every name is refused with 306, except "listTasksByBoardId", which is taken
// and never answered.
#ifndef VONMIR_JSAPI_HANDLERS_BROWSER_ZELL_HANDLER_H_
#define VONMIR_JSAPI_HANDLERS_BROWSER_ZELL_HANDLER_H_

#include <string>

#include "vonmir_jsapi_handlers/browser/base_handler.h"

// Every row of the table in its order: the API name and the method that serves it; one is taken, the others
// refused.
#define VONMIR_ZELL_APIS(REFUSED, TAKEN)                                  \
  REFUSED(listZell, OnListZell)                                           \
  REFUSED(getUnreadCommentList, OnGetUnreadCommentList)                   \
  REFUSED(getZellGroupInfo, OnGetZellGroupInfo)                           \
  REFUSED(active, OnActive)                                               \
  REFUSED(jumpToMsg, OnJumpToMsg)                                         \
  REFUSED(confirm, OnConfirm)                                             \
  REFUSED(confirmAll, OnConfirmAll)                                       \
  REFUSED(clearDeletedZellListByBizType, OnClearDeletedZellListByBizType) \
  REFUSED(zellAgain, OnZellAgain)                                         \
  REFUSED(canSendZellToday, OnCanSendZellToday)                           \
  REFUSED(changeZellStatus, OnChangeZellStatus)                           \
  REFUSED(listZellCommentByType, OnListZellCommentByType)                 \
  REFUSED(updateZellFocus, OnUpdateZellFocus)                             \
  REFUSED(updateInvitationStatus, OnUpdateInvitationStatus)               \
  REFUSED(getZellReceiverUidsByRole, OnGetZellReceiverUidsByRole)         \
  REFUSED(updateTaskStatus, OnUpdateTaskStatus)                           \
  REFUSED(getZellReceiverByRole, OnGetZellReceiverByRole)                 \
  REFUSED(listZellReceivers, OnListZellReceivers)                         \
  REFUSED(getZellDetailById, OnGetZellDetailById)                         \
  REFUSED(getGroupTaskDetailById, OnGetGroupTaskDetailById)               \
  REFUSED(openZellSummaryModal, OnOpenZellSummaryModal)                   \
  REFUSED(closeZellSummaryModal, OnCloseZellSummaryModal)                 \
  REFUSED(getZellById, OnGetZellById)                                     \
  REFUSED(batchGetZells, OnBatchGetZells)                                 \
  REFUSED(getActiveZell, OnGetActiveZell)                                 \
  REFUSED(getZellRelatedUsers, OnGetZellRelatedUsers)                     \
  REFUSED(sendComment, OnSendComment)                                     \
  REFUSED(saveAsSpaceFile, OnSaveAsSpaceFile)                             \
  REFUSED(openUploadZellAttachment, OnOpenUploadZellAttachment)           \
  REFUSED(openSendZellModal, OnOpenSendZellModal)                         \
  REFUSED(openZellWndByCId, OnOpenZellWndByCId)                           \
  REFUSED(openZellWndByMsg, OnOpenZellWndByMsg)                           \
  REFUSED(getSubTasks, OnGetSubTasks)                                     \
  REFUSED(getSubGroupTasks, OnGetSubGroupTasks)                           \
  REFUSED(updateTaskFinishStatus, OnUpdateTaskFinishStatus)               \
  REFUSED(createZellSummary, OnCreateZellSummary)                         \
  REFUSED(updateZellSummary, OnUpdateZellSummary)                         \
  REFUSED(openZellDetailViewer, OnOpenZellDetailViewer)                   \
  REFUSED(closeZellDetailViewer, OnCloseZellDetailViewer)                 \
  REFUSED(cancelInvitation, OnCancelInvitation)                           \
  REFUSED(getCheckInCode, OnGetCheckInCode)                               \
  REFUSED(openCheckInQRCodeModal, OnOpenCheckInQRCodeModal)               \
  REFUSED(openSendZellModalV2, OnOpenSendZellModalV2)                     \
  REFUSED(pinMsg, OnPinMsg)                                               \
  REFUSED(listGroupTasks, OnListGroupTasks)                               \
  REFUSED(createTask, OnCreateTask)                                       \
  REFUSED(updateTask, OnUpdateTask)                                       \
  REFUSED(removeZellComment, OnRemoveZellComment)                         \
  REFUSED(recallZell, OnRecallZell)                                       \
  REFUSED(updateComment, OnUpdateComment)                                 \
  REFUSED(batchUpdateTaskExtension, OnBatchUpdateTaskExtension)           \
  REFUSED(updateTaskReceivers, OnUpdateTaskReceivers)                     \
  REFUSED(remindReceiverCompleteTask, OnRemindReceiverCompleteTask)       \
  REFUSED(createConversationBoard, OnCreateConversationBoard)             \
  REFUSED(getBoardList, OnGetBoardList)                                   \
  REFUSED(updateConversationBoard, OnUpdateConversationBoard)             \
  REFUSED(updateConversationBoardOrder, OnUpdateConversationBoardOrder)   \
  REFUSED(deleteConversationBoard, OnDeleteConversationBoard)             \
  TAKEN(listTasksByBoardId, OnListTasksByBoardId)                         \
  REFUSED(moveTask, OnMoveTask)                                           \
  REFUSED(batchMoveTasks, OnBatchMoveTasks)                               \
  REFUSED(listGroupTags, OnListGroupTags)                                 \
  REFUSED(createTag, OnCreateTag)                                         \
  REFUSED(bindTaskAndTag, OnBindTaskAndTag)                               \
  REFUSED(unbindTaskAndTag, OnUnbindTaskAndTag)                           \
  REFUSED(deleteTag, OnDeleteTag)                                         \
  REFUSED(updateTag, OnUpdateTag)                                         \
  REFUSED(addMemberRole, OnAddMemberRole)                                 \
  REFUSED(updateMemberRole, OnUpdateMemberRole)                           \
  REFUSED(delMemberRole, OnDelMemberRole)                                 \
  REFUSED(listMemberRole, OnListMemberRole)                               \
  REFUSED(listTemplates, OnListTemplates)                                 \
  REFUSED(setTemplateByCid, OnSetTemplateByCid)                           \
  REFUSED(notifyGroupTaskInit, OnNotifyGroupTaskInit)                     \
  REFUSED(applyGroupTaskInit, OnApplyGroupTaskInit)                       \
  REFUSED(isInitialGroupTask, OnIsInitialGroupTask)                       \
  REFUSED(setChatBot, OnSetChatBot)                                       \
  REFUSED(getChatBotStatus, OnGetChatBotStatus)                           \
  REFUSED(confirmAllComment, OnConfirmAllComment)                         \
  REFUSED(uploadZellSpaceFile, OnUploadZellSpaceFile)                     \
  REFUSED(previewComboMessage, OnPreviewComboMessage)                     \
  REFUSED(setSendZellWindowCloseable, OnSetSendZellWindowCloseable)       \
  REFUSED(openMeetingRoomSelectWnd, OnOpenMeetingRoomSelectWnd)

namespace client_zell {
namespace jsapi_handler {

// One list, VONMIR_ZELL_APIS, drives the class: it is expanded for the declarations here and for
// the table and the refusing bodies in zell_handler.cc, so the three can't drift apart. A new
// refused name needs only its row. Changing a row from REFUSED to TAKEN also removes its generated
// body, so the method must then be written by hand in zell_handler.cc, or the table points to an
// undefined method and linking fails. The reverse change needs the handwritten body deleted, or
// the method is defined twice. The class adds no per-object fields, only statics and methods.
class ZellHandler : public HandlerFamily<ZellHandler> {
 public:
  // The value itself is set in zell_handler.cc and the quoted word here is only a copy, so a
  // change must touch both. Being a std::string, it is constructed during static initialization,
  // whose order across source files is not fixed: code run by another file's static initializer
  // could read it before it exists. The table behind Apis() is a function-local static instead,
  // built on the first call and then returned by reference each time.
  static const std::string cef_declare_sdk_name_;  // "zell"
  // Starts as false from a constant, before any run-time initializer, so unlike the name above it
  // has its value from the very start of the program. There is one for the whole class, not one
  // per object, and it is a plain bool without a lock or atomic, so threads that share it need
  // their own ordering. WindowHandler has a flag of the same name, but that is a separate
  // variable: setting one leaves the other family's unchanged.
  static bool registed_jsapi_sdk_item_description;
  // 83 names, no return property.
  static const Table& Apis();

  // Each name's own method: On and the name with its first letter raised. OnListTasksByBoardId (boardId integer,
  // text) reads both and answers nothing, so the page's query stays pending; the other 82 refuse.
#define VONMIR_ZELL_MEMBER(api, method) ApiMember method;
  // Both parameters get the same macro because a taken method needs its declaration as much as a
  // refused one; the kind of row matters only where bodies are generated. The row for listZell
  // becomes "ApiMember OnListZell;" and the API name is dropped. ApiMember is a function type, so
  // each row declares a member function and stores no pointer. Such a type can't be used to write
  // a body, so OnListTasksByBoardId spells out its signature: browser, frame, int64_t, argument
  // list and callback, returning bool. Method names must be unique in the list, since a repeated
  // one would declare the same member twice and not compile.
  VONMIR_ZELL_APIS(VONMIR_ZELL_MEMBER, VONMIR_ZELL_MEMBER)
#undef VONMIR_ZELL_MEMBER
};

}  // namespace jsapi_handler
}  // namespace client_zell

#endif  // VONMIR_JSAPI_HANDLERS_BROWSER_ZELL_HANDLER_H_
