#include "vonmir_jsapi_handlers/browser/zell_handler.h"

namespace client_zell {
namespace jsapi_handler {

const std::string ZellHandler::cef_declare_sdk_name_ = "zell";
bool ZellHandler::registed_jsapi_sdk_item_description = false;

const ZellHandler::Table& ZellHandler::Apis() {
  typedef ZellHandler F;
  static const Table apis = {
      {"listZell", Described::kAsync, kNoProperty, &F::OnRefused},
      {"getUnreadCommentList", Described::kAsync, kNoProperty, &F::OnRefused},
      {"getZellGroupInfo", Described::kAsync, kNoProperty, &F::OnRefused},
      {"active", Described::kAsync, kNoProperty, &F::OnRefused},
      {"jumpToMsg", Described::kAsync, kNoProperty, &F::OnRefused},
      {"confirm", Described::kAsync, kNoProperty, &F::OnRefused},
      {"confirmAll", Described::kAsync, kNoProperty, &F::OnRefused},
      {"clearDeletedZellListByBizType", Described::kAsync, kNoProperty, &F::OnRefused},
      {"zellAgain", Described::kAsync, kNoProperty, &F::OnRefused},
      {"canSendZellToday", Described::kAsync, kNoProperty, &F::OnRefused},
      {"changeZellStatus", Described::kAsync, kNoProperty, &F::OnRefused},
      {"listZellCommentByType", Described::kAsync, kNoProperty, &F::OnRefused},
      {"updateZellFocus", Described::kAsync, kNoProperty, &F::OnRefused},
      {"updateInvitationStatus", Described::kAsync, kNoProperty, &F::OnRefused},
      {"getZellReceiverUidsByRole", Described::kAsync, kNoProperty, &F::OnRefused},
      {"updateTaskStatus", Described::kAsync, kNoProperty, &F::OnRefused},
      {"getZellReceiverByRole", Described::kAsync, kNoProperty, &F::OnRefused},
      {"listZellReceivers", Described::kAsync, kNoProperty, &F::OnRefused},
      {"getZellDetailById", Described::kAsync, kNoProperty, &F::OnRefused},
      {"getGroupTaskDetailById", Described::kAsync, kNoProperty, &F::OnRefused},
      {"openZellSummaryModal", Described::kAsync, kNoProperty, &F::OnRefused},
      {"closeZellSummaryModal", Described::kAsync, kNoProperty, &F::OnRefused},
      {"getZellById", Described::kAsync, kNoProperty, &F::OnRefused},
      {"batchGetZells", Described::kAsync, kNoProperty, &F::OnRefused},
      {"getActiveZell", Described::kAsync, kNoProperty, &F::OnRefused},
      {"getZellRelatedUsers", Described::kAsync, kNoProperty, &F::OnRefused},
      {"sendComment", Described::kAsync, kNoProperty, &F::OnRefused},
      {"saveAsSpaceFile", Described::kAsync, kNoProperty, &F::OnRefused},
      {"openUploadZellAttachment", Described::kAsync, kNoProperty, &F::OnRefused},
      {"openSendZellModal", Described::kAsync, kNoProperty, &F::OnRefused},
      {"openZellWndByCId", Described::kAsync, kNoProperty, &F::OnRefused},
      {"openZellWndByMsg", Described::kAsync, kNoProperty, &F::OnRefused},
      {"getSubTasks", Described::kAsync, kNoProperty, &F::OnRefused},
      {"getSubGroupTasks", Described::kAsync, kNoProperty, &F::OnRefused},
      {"updateTaskFinishStatus", Described::kAsync, kNoProperty, &F::OnRefused},
      {"createZellSummary", Described::kAsync, kNoProperty, &F::OnRefused},
      {"updateZellSummary", Described::kAsync, kNoProperty, &F::OnRefused},
      {"openZellDetailViewer", Described::kAsync, kNoProperty, &F::OnRefused},
      {"closeZellDetailViewer", Described::kAsync, kNoProperty, &F::OnRefused},
      {"cancelInvitation", Described::kAsync, kNoProperty, &F::OnRefused},
      {"getCheckInCode", Described::kAsync, kNoProperty, &F::OnRefused},
      {"openCheckInQRCodeModal", Described::kAsync, kNoProperty, &F::OnRefused},
      {"openSendZellModalV2", Described::kAsync, kNoProperty, &F::OnRefused},
      {"pinMsg", Described::kAsync, kNoProperty, &F::OnRefused},
      {"listGroupTasks", Described::kAsync, kNoProperty, &F::OnRefused},
      {"createTask", Described::kAsync, kNoProperty, &F::OnRefused},
      {"updateTask", Described::kAsync, kNoProperty, &F::OnRefused},
      {"removeZellComment", Described::kAsync, kNoProperty, &F::OnRefused},
      {"recallZell", Described::kAsync, kNoProperty, &F::OnRefused},
      {"updateComment", Described::kAsync, kNoProperty, &F::OnRefused},
      {"batchUpdateTaskExtension", Described::kAsync, kNoProperty, &F::OnRefused},
      {"updateTaskReceivers", Described::kAsync, kNoProperty, &F::OnRefused},
      {"remindReceiverCompleteTask", Described::kAsync, kNoProperty, &F::OnRefused},
      {"createConversationBoard", Described::kAsync, kNoProperty, &F::OnRefused},
      {"getBoardList", Described::kAsync, kNoProperty, &F::OnRefused},
      {"updateConversationBoard", Described::kAsync, kNoProperty, &F::OnRefused},
      {"updateConversationBoardOrder", Described::kAsync, kNoProperty, &F::OnRefused},
      {"deleteConversationBoard", Described::kAsync, kNoProperty, &F::OnRefused},
      {"listTasksByBoardId", Described::kAsync, kNoProperty, &F::OnListTasksByBoardId},
      {"moveTask", Described::kAsync, kNoProperty, &F::OnRefused},
      {"batchMoveTasks", Described::kAsync, kNoProperty, &F::OnRefused},
      {"listGroupTags", Described::kAsync, kNoProperty, &F::OnRefused},
      {"createTag", Described::kAsync, kNoProperty, &F::OnRefused},
      {"bindTaskAndTag", Described::kAsync, kNoProperty, &F::OnRefused},
      {"unbindTaskAndTag", Described::kAsync, kNoProperty, &F::OnRefused},
      {"deleteTag", Described::kAsync, kNoProperty, &F::OnRefused},
      {"updateTag", Described::kAsync, kNoProperty, &F::OnRefused},
      {"addMemberRole", Described::kAsync, kNoProperty, &F::OnRefused},
      {"updateMemberRole", Described::kAsync, kNoProperty, &F::OnRefused},
      {"delMemberRole", Described::kAsync, kNoProperty, &F::OnRefused},
      {"listMemberRole", Described::kAsync, kNoProperty, &F::OnRefused},
      {"listTemplates", Described::kAsync, kNoProperty, &F::OnRefused},
      {"setTemplateByCid", Described::kAsync, kNoProperty, &F::OnRefused},
      {"notifyGroupTaskInit", Described::kAsync, kNoProperty, &F::OnRefused},
      {"applyGroupTaskInit", Described::kAsync, kNoProperty, &F::OnRefused},
      {"isInitialGroupTask", Described::kAsync, kNoProperty, &F::OnRefused},
      {"setChatBot", Described::kAsync, kNoProperty, &F::OnRefused},
      {"getChatBotStatus", Described::kAsync, kNoProperty, &F::OnRefused},
      {"confirmAllComment", Described::kAsync, kNoProperty, &F::OnRefused},
      {"uploadZellSpaceFile", Described::kAsync, kNoProperty, &F::OnRefused},
      {"previewComboMessage", Described::kAsync, kNoProperty, &F::OnRefused},
      {"setSendZellWindowCloseable", Described::kAsync, kNoProperty, &F::OnRefused},
      {"openMeetingRoomSelectWnd", Described::kAsync, kNoProperty, &F::OnRefused},
  };
  return apis;
}

VONMIR_JSAPI_REFUSED(ZellHandler, OnRefused)

bool ZellHandler::OnListTasksByBoardId(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t,
                                       CefRefPtr<CefListValue> arguments, CefRefPtr<Callback>) {
  // The board and its filter, read as the page sends them; no board service takes them yet.
  if (arguments) {
    arguments->GetInt(0);
    arguments->GetString(1);
  }
  return true;
}

}  // namespace jsapi_handler
}  // namespace client_zell
