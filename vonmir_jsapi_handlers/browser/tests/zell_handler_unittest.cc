// The declared urgent-notice family called from pages through the real bridge: every name is dispatched to
// its own row, 82 are refused and one is taken and never answered.
#include "vonmir_jsapi_handlers/browser/zell_handler.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "vonmir_jsapi_handlers/browser/tests/family_page_test_support.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

using family_testing::Canceled;
using family_testing::Refused;

// The declared names, in the order pages are told them.
const char* const kNames[] = {
    "listZell",
    "getUnreadCommentList",
    "getZellGroupInfo",
    "active",
    "jumpToMsg",
    "confirm",
    "confirmAll",
    "clearDeletedZellListByBizType",
    "zellAgain",
    "canSendZellToday",
    "changeZellStatus",
    "listZellCommentByType",
    "updateZellFocus",
    "updateInvitationStatus",
    "getZellReceiverUidsByRole",
    "updateTaskStatus",
    "getZellReceiverByRole",
    "listZellReceivers",
    "getZellDetailById",
    "getGroupTaskDetailById",
    "openZellSummaryModal",
    "closeZellSummaryModal",
    "getZellById",
    "batchGetZells",
    "getActiveZell",
    "getZellRelatedUsers",
    "sendComment",
    "saveAsSpaceFile",
    "openUploadZellAttachment",
    "openSendZellModal",
    "openZellWndByCId",
    "openZellWndByMsg",
    "getSubTasks",
    "getSubGroupTasks",
    "updateTaskFinishStatus",
    "createZellSummary",
    "updateZellSummary",
    "openZellDetailViewer",
    "closeZellDetailViewer",
    "cancelInvitation",
    "getCheckInCode",
    "openCheckInQRCodeModal",
    "openSendZellModalV2",
    "pinMsg",
    "listGroupTasks",
    "createTask",
    "updateTask",
    "removeZellComment",
    "recallZell",
    "updateComment",
    "batchUpdateTaskExtension",
    "updateTaskReceivers",
    "remindReceiverCompleteTask",
    "createConversationBoard",
    "getBoardList",
    "updateConversationBoard",
    "updateConversationBoardOrder",
    "deleteConversationBoard",
    "listTasksByBoardId",
    "moveTask",
    "batchMoveTasks",
    "listGroupTags",
    "createTag",
    "bindTaskAndTag",
    "unbindTaskAndTag",
    "deleteTag",
    "updateTag",
    "addMemberRole",
    "updateMemberRole",
    "delMemberRole",
    "listMemberRole",
    "listTemplates",
    "setTemplateByCid",
    "notifyGroupTaskInit",
    "applyGroupTaskInit",
    "isInitialGroupTask",
    "setChatBot",
    "getChatBotStatus",
    "confirmAllComment",
    "uploadZellSpaceFile",
    "previewComboMessage",
    "setSendZellWindowCloseable",
    "openMeetingRoomSelectWnd",
};
const std::string kTaken = "listTasksByBoardId";

class ZellFamilyTest : public family_testing::FamilyPageTest {
 protected:
  void SetUp() override {
    FamilyPageTest::SetUp();
    OpenFamilyPage();
  }
};

TEST_F(ZellFamilyTest, EveryDeclaredNameHasItsRowInOrder) {
  const ZellHandler::Table& rows = ZellHandler::Apis();
  ASSERT_EQ(rows.size(), std::size(kNames));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, std::string(kNames[i])) << i;
    EXPECT_EQ(rows[i].described, BaseHandler::Described::kAsync) << kNames[i];
    EXPECT_EQ(rows[i].return_property, BaseHandler::kNoProperty) << kNames[i];
    EXPECT_NE(rows[i].member, nullptr) << kNames[i];
    // Each name is served by a method of its own.
    for (size_t j = 0; j < i; ++j)
      EXPECT_NE(rows[i].member, rows[j].member) << kNames[i] << " " << kNames[j];
  }
  // On and the name with its first letter raised.
  EXPECT_EQ(rows[0].member, &ZellHandler::OnListZell);
  EXPECT_EQ(rows[42].member, &ZellHandler::OnOpenSendZellModalV2);
  EXPECT_EQ(rows[58].member, &ZellHandler::OnListTasksByBoardId);
  EXPECT_EQ(rows[82].member, &ZellHandler::OnOpenMeetingRoomSelectWnd);
}

TEST_F(ZellFamilyTest, EightyTwoNamesAre306AndOneIsTakenUnanswered) {
  for (const char* arguments : {"", "7, 'tasks', {a: 1}"}) {
    for (const char* name : kNames) {
      TakeOutput();
      const std::string path = std::string("vonmir.zell.") + name;
      if (name == kTaken) {
        EXPECT_EQ(Call(std::string("zell.") + name, arguments), "[]") << arguments;
        EXPECT_EQ(TakeOutput(), "[jsapi][info] browser:\"" + path + "\" handled [sucessed] at OnQuery\n");
      } else {
        EXPECT_EQ(Call(std::string("zell.") + name, arguments), Refused(path)) << arguments;
        EXPECT_EQ(TakeOutput(), "[jsapi][error] browser:\"" + path + "\" [falure] at OnQuery \"return false;\"\n");
      }
    }
  }
}

TEST_F(ZellFamilyTest, NamesOutsideTheTableAreCanceledByTheRouter) {
  TakeOutput();
  for (const char* name : {"ListZell", "listzell", "openMeetingRoomSelectWndX", ""}) {
    const std::vector<std::string> replies = Forge("zell", name);
    EXPECT_EQ(replies, std::vector<std::string>{Canceled(kForgedContext, forged_requests())}) << name;
  }
  EXPECT_EQ(TakeOutput(),
            "[jsapi][error] browser:\"vonmir.zell.ListZell\" not find function at OnQuery\r\n\n"
            "[jsapi][error] browser:\"vonmir.zell.listzell\" not find function at OnQuery\r\n\n"
            "[jsapi][error] browser:\"vonmir.zell.openMeetingRoomSelectWndX\" not find function at OnQuery\r\n\n"
            "[jsapi][error] browser:\"vonmir.zell.\" [falure] api_name is empty() frome render \n");
}

TEST_F(ZellFamilyTest, AnOutsidePageIsCanceledBeforeTheFamily) {
  OpenFamilyPage("https://outside.example/page.html");
  TakeOutput();
  for (const char* name : {"listZell", "listTasksByBoardId"}) {
    EXPECT_EQ(Call(std::string("zell.") + name, "1, 'x'"), R"([[{"code":-1,"msg":"The query has been canceled"},{}]])")
        << name;
  }
  EXPECT_EQ(TakeOutput(), "");
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
