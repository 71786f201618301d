// The description is composed once per process, so each test runs in a process of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "cef_jsapi/render/jsapi_sdk_description.h"
#include "vonmir_jsapi_handlers/browser/tests/json_golden.h"
#include "vonmir_jsapi_handlers/browser/base_handler.h"
#include "vonmir_jsapi_handlers/browser/conference_handler.h"
#include "vonmir_jsapi_handlers/browser/conversation_handler.h"
#include "vonmir_jsapi_handlers/browser/custom_avatar_handler.h"
#include "vonmir_jsapi_handlers/browser/download_handler.h"
#include "vonmir_jsapi_handlers/browser/file_task_handler.h"
#include "vonmir_jsapi_handlers/browser/fs_handler.h"
#include "vonmir_jsapi_handlers/browser/emotion_handler.h"
#include "vonmir_jsapi_handlers/browser/message_handler.h"
#include "vonmir_jsapi_handlers/browser/event_handler.h"
#include "vonmir_jsapi_handlers/browser/functional_conv_setting_handler.h"
#include "vonmir_jsapi_handlers/browser/groupsetting_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_contact_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_disk_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_net_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_search_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_todo_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_zell_handler.h"
#include "vonmir_jsapi_handlers/browser/search_handler.h"
#include "vonmir_jsapi_handlers/browser/user_handler.h"
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"
#include "vonmir_jsapi_handlers/browser/window_handler.h"
#include "vonmir_jsapi_handlers/browser/zell_handler.h"

namespace client_zell {
namespace jsapi_handler {
namespace {

// The file-dialog family's description, as that family gives it.
class FileDialogFamily : public BaseHandler {
 public:
  // Being static, this is one flag for the whole family. Describe() hands it to
  // RegisterSdkDescription together with the namespace and the table.
  static bool registered;
  static void Describe() {
    // The members are null because these rows are used just for their names, kinds and return
    // properties and are not dispatched in these tests. Both rows carry "value", so after
    // Describe() each name's property list holds that one text.
    static const ApiTable<FileDialogFamily> apis = {
        {"openFileDialog", Described::kAsync, "value", nullptr},
        {"openFilesDialog", Described::kAsync, "value", nullptr},
    };
    RegisterSdkDescription(registered, "fs", apis);
  }
};
bool FileDialogFamily::registered = false;

// A table with every odd row a family has: described twice, not described, answered in the render process.
class OddRowsFamily : public BaseHandler {
 public:
  static bool registered;
  static void Describe() {
    // The row order matters to the expected results. getMessageById comes first without a property
    // and later with "msg", which shows how two rows of one name add up. deleteAllExcept carries a
    // property that must not turn up, since the row is not described.
    static const ApiTable<OddRowsFamily> apis = {
        {"getMessageById", Described::kAsync, kEmptyProperty, nullptr},
        {"deleteAllExcept", Described::kNo, "never", nullptr},
        {"appDataDir", Described::kSync, "dir", nullptr},
        {"getMessageById", Described::kAsync, "msg", nullptr},
        {"listMessage", Described::kAsync, kNoProperty, nullptr},
    };
    RegisterSdkDescription(registered, "message", apis);
  }
};
bool OddRowsFamily::registered = false;

// The conversation family: 41 names, the first 36 recorded with the empty property.
const char kConversationFragment[] =
    R"(,"conversation": {"listMembers":"0","listMemberIds":"0","listGroupAdmins":"0","searchMember":"0",)"
    R"("listConversations":"0","listGroups":"0","listJoinGroupValidation":"0","auditJoinGroupStatus":"0",)"
    R"("cleanJoinGroupValidationByOwner":"0","getBaseConversation":"0","getBaseConversationV2":"0",)"
    R"("getActiveCid":"0","canAddGroupMember":"0","getConversationRemindInfo":"0","setSendCodeContext":"0",)"
    R"("getSendCodeContext":"0","closeSendCodeWnd":"0","activeConv":"0","openPublicGroupJoinModal":"0",)"
    R"("getGroupAvatar":"0","getIntersectingOrg":"0","insertAtName2ChatInput":"0","showGroupAnnounceTip":"0",)"
    R"("closeGroupAnnounceTip":"0","openGroupTaskSlideWnd":"0","clearConvUnreadCount":"0",)"
    R"("showEditOnlineTip":"0","openMemberBusinessCardViewer":"0","showMemberBusinessCardTip":"0",)"
    R"("closeMemberBusinessCardTip":"0","enterToComboForward":"0","exitComboForward":"0","closeFooterbar":"0",)"
    R"("listGroupsFromLocalDB":"0","closeFTFTips":"0","setAutoMessageTranslate":"0","closeTopBar":"0",)"
    R"("showInput":"0","interactMenuActionReport":"0","toggleSidebar":"0","getSidebarState":"0"})";

// The groupsetting family: 43 names; three of them recorded with the empty property.
const char kGroupsettingFragment[] =
    R"(,"groupsetting": {"setTop":"0","showExpandUrl":"0","listMembers":"0","addMembers":"0","removeMembers":"0",)"
    R"("addGroupAdmin":"0","removeGroupAdmin":"0","quitGroup":"0","updateTitle":"0","transferOwner":"0",)"
    R"("getUpgradeGroupOrgId":"0","disbandGroup":"0","updateJoinGroupSetting":"0","updateNotifyOffStatus":"0",)"
    R"("updateVaultryOrgGroupSyncStatus":"0","searchMemberRealName":"0","updateSearchable":"0",)"
    R"("updateAuthority":"0","updateShowHistory":"0","getGroupAnnounce":"0","sendOrUpdateGroupAnnounce":"0",)"
    R"("setGroupAnnounceEditFlag":"0","getGroupAnnounceDraft":"0","saveGroupAnnounceDraft":"0",)"
    R"("deleteGroupAnnounceDraft":"0","listProfessionGroupLabelAndEnterpriseCount":"0","clearChatHistory":"0",)"
    R"("setGroupNick":"0","getGroupNick":"0","updateGroupLiveEnabled":"0","upgradeNormalGroup":"0",)"
    R"("checkCanBeUpgradeServiceGroup":"0","disableAddFriend":"0","updateAtAllType":"0","updateDisableRead":"0",)"
    R"("updateSilenceAll":"0","addSilencedMembers":"0","removeSilencedMembers":"0","addSilencedWhitelist":"0",)"
    R"("removeSilencedWhitelist":"0","listSilencedMembers":"0","deleteGroupIcon":"0","updateGroupIcon":"0"})";

// The user family: 31 names; all but the 21st to the 30th recorded with the empty property.
const char kUserFragment[] =
    R"(,"user": {"switchToOrgDept":"0","acceptFriendRequest":"0","getFriendRequestListV2":"0",)"
    R"("getSwitchedOrgDept":"0","listFriends":"0","isNewUser":"0","listOrgConversations":"0","reportUser":"0",)"
    R"("shieldUser":"0","getProfile":"0","getProfiles":"0","getOnlyProfiles":"0","batchGetProfile":"0",)"
    R"("getProfileExtension":"0","getDisplayName":"0","batchGetDisplayName":"0","batchGetUserAlias":"0",)"
    R"("getOrgRelations":"0","getOrgNodeList":"0","getAllFollows":"0","showProfile":"0","showProfile_V2":"0",)"
    R"("showFriendRequestProfile":"0","openCubbin":"0","openCubbin_V2":"0","closeCubbin":"0",)"
    R"("setWorkStatus":"0","collectBusinessCard":"0","showProfileWithCid":"0","addFriend":"0",)"
    R"("isAllowedCurrentUserQuitDepartmentGroup":"0"})";

// The search family: 20 names, none recorded.
const char kSearchFragment[] =
    R"(,"search": {"setPlaceholder":"0","setKeyword":"0","getKeyword":"0","closeSearch":"0","focusInput":"0",)"
    R"("searchAlias":"0","searchMessage":"0","searchMessageEx":"0","searchUser":"0","searchSingleChatUser":"0",)"
    R"("searchFunction":"0","searchGroup":"0","getMainSearchCurrentJumpModel":"0","jumpMainSearch":"0",)"
    R"("detectSearchLevel":"0","ftsFullSyncIndex":"0","cleanFtsDB":"0","searchRecommendUser":"0",)"
    R"("getRecommendGroupData":"0","batchDecryptTextMsg":"0"})";

// The functionalConvSetting family: four names, all recorded with the empty property.
const char kFunctionalConvSettingFragment[] =
    R"(,"functionalConvSetting": {"setTop":"0","updateNotifyStatus":"0","openFunctionalConvSettingPanel":"0",)"
    R"("closeFunctionalConvSettingPanel":"0"})";

// The message family: 98 entries for 97 names, getMessageById 4th and 54th.
const char kMessageFragment[] =
    R"(,"message": {"listMessage":"0","listRedEnvelopeMessage":"0","getTop1UnreadMessage":"0",)"
    R"("getMessageById":"0","getAndSaveMessageById":"0","decryptMessage":"0","sendCodeMessage":"0",)"
    R"("getImageMessage":"0","getLinkMessage":"0","sendImageWithMediaId":"0","addCustomEmotion":"0",)"
    R"("popCustomEmotionMenu":"0","getEmotionPackageList":"0","getEmotionPackageDetail":"0",)"
    R"("showEmotionShop":"0","setMyEmotionPackage":"0","getMyEmotionPackage":"0","sendCustomMessage":"0",)"
    R"("resendMessage":"0","forwardMessage":"0","forwardQuillbinFile":"0","recallMessage":"0",)"
    R"("recallVizoduMsg":"0","shieldMessage":"0","shieldVizoduMsg":"0","comboForwardTotally":"0",)"
    R"("comboForwardOneByOne":"0","deleteMessage":"0","batchDeleteMessage":"0","insertDefaultEmotion":"0",)"
    R"("updateToRead":"0","updateToView":"0","listMemberStatus":"0","comboCopy":"0",)"
    R"("getImageMessageThumb":"0","getKavroCardData":"0","openReadStatusViewer":"0",)"
    R"("openOnlineDocModifyStatusViewer":"0","translateMsg":"0","autoTranslateMsg":"0",)"
    R"("undoTranslatedMsg":"0","autoTransformAudioToText":"0","openGeoLocationViewer":"0",)"
    R"("openImageViewer":"0","openImageViewerEx":"0","openImageViewerWithUrl":"0","openVideoViewer":"0",)"
    R"("openVideoViewerWithUrl":"0","previewAttach":"0","previewFile":"0","previewImage":"0",)"
    R"("saveImageFile":"0","cancelSendMessage":"0","getMessageById":"0","openMessageFile":"0",)"
    R"("isReplySupport":"0","quoteMessage":"0","addEmotion":"0","sendTextMsg":"0","sendLocalImage":"0",)"
    R"("previewComboMessage":"0","listComboMsgInfo":"0","msgToClipboard":"0","editSpaceFileOnline":"0",)"
    R"("editBrindoFile":"0","localEditSpaceFile":"0","openLikeEmotionView":"0","listRecommendAnswers":"0",)"
    R"("sendAnswerDirect":"0","editAnswer":"0","recommendAnswerFeedback":"0","copyMessage":"0",)"
    R"("transformAudioToText":"0","undoTransformAudioToText":"0","sendLinkFile":"0","openLinkFile":"0",)"
    R"("openLinkFileFolder":"0","editLinkFile":"0","openLinkFileByDentryLink":"0",)"
    R"("openLinkFileFolderByDentryLink":"0","onlineEditEncryptFile":"0","modifyTranslated":"0",)"
    R"("translateInputText":"0","reeditRecallMessage":"0","ignoreSecurityTip":"0","localPreview":"0",)"
    R"("replyEmotion":"0","replyMessage":"0","getTopicReplys":"0","getTopicEmotions":"0","getTopic":"0",)"
    R"("openTopicDetail":"0","focusMessage":"0","scoreTranslatedData":"0","sendRichTextMsg":"0",)"
    R"("insertKeyValueToLocalExtension":"0","sendTextMsgByMid":"0","comboSaveImageFiles":"0"})";

// The declared urgent-notice family: 83 names, no return property.
const char kZellFragment[] =
    R"(,"zell": {"listZell":"0","getUnreadCommentList":"0","getZellGroupInfo":"0","active":"0",)"
    R"("jumpToMsg":"0","confirm":"0","confirmAll":"0","clearDeletedZellListByBizType":"0","zellAgain":"0",)"
    R"("canSendZellToday":"0","changeZellStatus":"0","listZellCommentByType":"0","updateZellFocus":"0",)"
    R"("updateInvitationStatus":"0","getZellReceiverUidsByRole":"0","updateTaskStatus":"0",)"
    R"("getZellReceiverByRole":"0","listZellReceivers":"0","getZellDetailById":"0",)"
    R"("getGroupTaskDetailById":"0","openZellSummaryModal":"0","closeZellSummaryModal":"0",)"
    R"("getZellById":"0","batchGetZells":"0","getActiveZell":"0","getZellRelatedUsers":"0",)"
    R"("sendComment":"0","saveAsSpaceFile":"0","openUploadZellAttachment":"0","openSendZellModal":"0",)"
    R"("openZellWndByCId":"0","openZellWndByMsg":"0","getSubTasks":"0","getSubGroupTasks":"0",)"
    R"("updateTaskFinishStatus":"0","createZellSummary":"0","updateZellSummary":"0",)"
    R"("openZellDetailViewer":"0","closeZellDetailViewer":"0","cancelInvitation":"0","getCheckInCode":"0",)"
    R"("openCheckInQRCodeModal":"0","openSendZellModalV2":"0","pinMsg":"0","listGroupTasks":"0",)"
    R"("createTask":"0","updateTask":"0","removeZellComment":"0","recallZell":"0","updateComment":"0",)"
    R"("batchUpdateTaskExtension":"0","updateTaskReceivers":"0","remindReceiverCompleteTask":"0",)"
    R"("createConversationBoard":"0","getBoardList":"0","updateConversationBoard":"0",)"
    R"("updateConversationBoardOrder":"0","deleteConversationBoard":"0","listTasksByBoardId":"0",)"
    R"("moveTask":"0","batchMoveTasks":"0","listGroupTags":"0","createTag":"0","bindTaskAndTag":"0",)"
    R"("unbindTaskAndTag":"0","deleteTag":"0","updateTag":"0","addMemberRole":"0","updateMemberRole":"0",)"
    R"("delMemberRole":"0","listMemberRole":"0","listTemplates":"0","setTemplateByCid":"0",)"
    R"("notifyGroupTaskInit":"0","applyGroupTaskInit":"0","isInitialGroupTask":"0","setChatBot":"0",)"
    R"("getChatBotStatus":"0","confirmAllComment":"0","uploadZellSpaceFile":"0","previewComboMessage":"0",)"
    R"("setSendZellWindowCloseable":"0","openMeetingRoomSelectWnd":"0"})";

// The edition's urgent-notice family: nine names, no return property.
const char kPzzellFragment[] =
    R"(,"pzzell": {"markZellAsRead":"0","getMessageDetail":"0","getMessageDetailV2":"0","sendZellMessage":"0",)"
    R"("decryptZellMessage":"0","getZellList":"0","composeZellReceivers":"0","gotoConversation":"0",)"
    R"("backNative":"0"})";

// The window family: 95 entries for 94 names, close 11th and 71st; getName answered in the render process; 27
// names recorded with the empty property and getFrameNames with "names".
const char kWindowFragment[] =
    R"(,"window": {"getName":"1","getPostion":"0","setPosition":"0","getTile":"0","setTile":"0","focus":"0",)"
    R"("show":"0","hide":"0","active":"0","isVisible":"0","close":"0","reload":"0","setMaximumSize":"0",)"
    R"("setMinimumSize":"0","maximize":"0","moveTo":"0","isMaximize":"0","setResizable":"0",)"
    R"("setAlwaysOnTop":"0","minimize":"0","isMinimize":"0","restore":"0","resizeTo":"0",)"
    R"("setShowInTaskbar":"0","requestAttention":"0","regHotKey":"0","unRegHotKey":"0","unRegAllHotKey":"0",)"
    R"("registerWnd":"0","postMessage":"0","openWindow":"0","openGroupAnnounce":"0","closeGroupAnnounce":"0",)"
    R"("openGroupSetting":"0","closeGroupSetting":"0","openSearchUserWnd":"0","openChatFile":"0",)"
    R"("closeChatFile":"0","openRecommendAnswerWnd":"0","closeRecommendAnswerWnd":"0",)"
    R"("openCreateConversation":"0","showDevTools":"0","closeDevTools":"0","getFrameNames":"0",)"
    R"("executeJavaScriptInFrame":"0","resolveData":"0","openZellBoxFileWnd":"0","openSelectUserWnd":"0",)"
    R"("openExtSelectUserWnd":"0","openBatImportContactsWnd":"0","openExtContactFilterWnd":"0",)"
    R"("openExtContactAddWnd":"0","openImportExtContactsWnd":"0","closeStatusSettingWnd":"0",)"
    R"("resizeStatusSettingWnd":"0","openMsgBox":"0","openMsgBoxEx":"0","openAlert":"0","openConfirm":"0",)"
    R"("openPrompt":"0","toast":"0","openSlidePanel":"0","setSlidePanelTitle":"0","openLocalSlidePanel":"0",)"
    R"("closeLocalSlidePanel":"0","openModal":"0","openModalWithLocalPage":"0","openModalWithLocalPageEx":"0",)"
    R"("openLiveWindow":"0","closeLiveWindow":"0","close":"0","openContactOrgQuitWnd":"0","startGroupLive":"0",)"
    R"("closeLiveWelcomeWnd":"0","closeLiveDetailWindow":"0","openFileEditInviteWnd":"0",)"
    R"("closeFileEditInviteWnd":"0","openInviteNotifyWnd":"0","closeInviteNotifyWnd":"0",)"
    R"("openGroupTaskWnd":"0","closeGroupTaskWnd":"0","openModalWithURL":"0","closeModalWnd":"0",)"
    R"("openSingleConvSettingWnd":"0","closeSingleConvSettingWnd":"0","openWindowWithURL":"0",)"
    R"("closeWindowById":"0","openCalendarWindow":"0","closeCalendarWindow":"0","openNoteWindow":"0",)"
    R"("backNative":"0","openSidePaneWithTabBar":"0","closeSidePaneWithTabBar":"0","openCreateZellPanel":"0",)"
    R"("closeCreateZellPanel":"0"})";

// The directory search family: three names, each recorded with "value".
const char kPzSearchFragment[] = R"(,"pzSearch": {"searchContact":"0","searchGroup":"0","searchOrganization":"0"})";

// The server request family: two names, each recorded with "value".
const char kPzNetFragment[] = R"(,"pznet": {"startRequest":"0","downloadFile":"0"})";

// The directory family: 16 names, "test" first, each recorded with "value".
const char kPzContactFragment[] =
    R"(,"pzContact": {"test":"0","getMyInfo":"0","getUnit":"0","getDeparments":"0","getPersons":"0",)"
    R"("getExternalUnit":"0","showPerson":"0","getConvMediaIdList":"0","getMyGroupConv":"0","getDivisions":"0",)"
    R"("getDivisionLine":"0","getBusinessStrips":"0","getBusinessStripLine":"0","getOrganizations":"0",)"
    R"("requestCalendarUnreadCount":"0","removeFriend":"0"})";

// The to-do file family: two names, each recorded with "value".
const char kPzTodoFragment[] = R"(,"pzTodo": {"upload":"0","download":"0"})";

// The cloud-disk family: 12 names, each recorded with the empty property.
const char kPzDiskFragment[] =
    R"(,"pzDisk": {"download":"0","upload":"0","saveMessageFile":"0","uploadFiles":"0","downloadFiles":"0",)"
    R"("getOldGroupFiles":"0","uploadZellAttach":"0","uploadFileToFileServer":"0",)"
    R"("selectZellAttachFromCloudDisk":"0","sendFileLinkCard":"0","saveMessageFileToCloud":"0",)"
    R"("uploadFilesToCloud":"0"})";

// A fragment starts with its own comma and holds one namespace, so it can be appended straight
// after the root functions or another fragment without a separator. "0" stands beside asynchronous
// names and "1" beside synchronous ones, as the expected text for OddRowsFamily shows.
const char kDragdropFragment[] = R"(,"dragdrop": {"getDropedFiles":"0"})";

// The emoticon family: 18 names, each recorded with the empty property.
const char kEmotionFragment[] =
    R"(,"emotion": {"addCustomEmotion":"0","popCustomEmotionMenu":"0","getEmotionPackageList":"0",)"
    R"("getEmotionPackageDetail":"0","showEmotionShop":"0","setMyEmotionPackage":"0","getMyEmotionPackage":"0",)"
    R"("insertDefaultEmotion":"0","getCustomEmotions":"0","sendImageWithMediaId":"0",)"
    R"("getMyRecentUseDefaultEmotion":"0","getMyRecentUseDefaultEmotionNew":"0","addRecentUseDefaultEmotion":"0",)"
    R"("showGifEmotionBox":"0","addTailType":"0","getDefaultEmotion":"0","showEmotionPackage":"0",)"
    R"("reportEmotion":"0"})";

// cancelTask is also a fileTask name. Return properties are kept per bare name, so the two
// families share one entry once both are registered, while each family alone gets a plain empty
// one.
const char kDownloadFragment[] = R"(,"download": {"createTask":"0","cancelTask":"0","canEdit":"0","editFile":"0"})";
// deleteAllExcept is dispatched, not described.
const char kFileTaskFragment[] =
    R"(,"fileTask": {"listAllTask":"0","clearAllTask":"0","clearTask":"0","cancelTask":"0","tryTaskAgain":"0"})";
// No other fragment uses these four names, so their property entries are the same whether the
// family is registered alone or with the whole registry.
const char kConferenceFragment[] =
    R"(,"conference": {"onInviteClick":"0","onMeetingEnding":"0","onMemberRightClick":"0",)"
    R"("onMeetingJoinedSuccess":"0"})";
// The registry test lists "select" by hand instead of reading it from this fragment, so a name
// added here has to be added there too, and to the count in the family's Case.
const char kCustomAvatarFragment[] = R"(,"customAvatar": {"select":"0"})";

// The fragments of the registry's families, in its order.
const char* const kRegistryFragments[] = {
    R"(,"app": {"getenv":"1","getBrowserId":"1","getVersion":"1","getLanguage":"0","getFontSize":"0","openPath":"0",)"
    R"("getFilePathByUrl":"0","getWebAppVisibilityState":"0","hasMicroApp":"0"})",
    R"(,"event": {"register":"1"})",
    R"(,"graySwitchLemon": {"boolValueForModuleKey":"0","stringValueForModuleKey":"0",)"
    R"("boolValueForOrgModuleKey":"0","stringValueForOrgModuleKey":"0"})",
    R"(,"orgFeatureSwitcher": {"getValueByKeyForOrg":"0","getValueByOrgAndKeyForOrg":"0","isGrayUserByKey":"0"})",
    R"(,"my": {"getMyOpenId":"0","getProfileExtension":"0","setLocale":"0","getLocale":"0","getOrgLogoByOrgId":"0",)"
    R"("getOrgNameByOrgId":"0","getUserIsFromChina":"0","getUserIsRegFromChina":"0","getWaterMarkConfig":"0"})",
    kPzSearchFragment,
    kPzContactFragment,
    kPzNetFragment,
    kConversationFragment,
    R"(,"auth": {"getAuthTmpCode":"0"})",
    kWindowFragment,
    R"(,"platform": {"invokeAPI":"0"})",
    R"(,"tray": {"chatMsgNotify":"0"})",
    kMessageFragment,
    kGroupsettingFragment,
    R"(,"util": {"appDataDir":"1","tempDir":"1","homeDir":"1","downloadDir":"1","crashRender":"1","log":"0",)"
    R"("vipAlarm":"0","BILog":"0","BILogWithCode":"0","BILogWithRawMessage":"0","getVideoLogDirPath":"0",)"
    R"("getCloudSettings":"0","copyLogFile":"0","regAutoRun":"0","unregAutoRun":"0","browserUrl":"0",)"
    R"("getServerTime":"0","crashBrowser":"0","checkNetwork":"0","ksid":"0","setItem":"0","getItem":"0",)"
    R"("removeItem":"0","getGlobalItem":"0","setGlobalItem":"0","yqCounterCommit":"0","yqStatCommit":"0",)"
    R"("yqAlarmCommitSuccess":"0","yqAlarmCommitFail":"0","genThumbImg":"0","getAndRemoveCacheItem":"0",)"
    R"("getAppName":"0","transferMediaIdToUrl":"0","yqEventCommit":"0"})",
    R"(,"cookie": {"setPath":"0","get":"0","set":"0","delete":"0","deleteAllExcept":"0","flushStore":"0"})",
    kUserFragment,
    kSearchFragment,
    kDownloadFragment,
    kZellFragment,
    kFileTaskFragment,
    R"(,"calendar": {"listCalendar":"0","listHolidayArrangements":"0","createCalendar":"0","updateCalendar":"0",)"
    R"("deleteCalendar":"0","updateExceptionDate":"0","updateAlert":"0","getCalendarDetail":"0",)"
    R"("getRepeatCalendarByUniqueId":"0","listFolders":"0","setFolderChecked":"0","setFolderGroupIsCollapsed":"0",)"
    R"("getRecurRuleLocalizedDesc":"0"})",
    kEmotionFragment,
    R"(,"pzAnnouncement": {"list":"0","read":"0"})",
    R"(,"pzGroupAnnouncement": {"latest":"0"})",
    R"(,"dynamicEmotion": {"getTopicList":"0","getEmotionByTopic":"0","sendGifEmotion":"0",)"
    R"("searchDynamicEmotionsWithCursor":"0","searchEmotionByKeyword":"0","getHotSearchWords":"0",)"
    R"("getSearchHistory":"0","clearSearchHistory":"0"})",
    kFunctionalConvSettingFragment,
    kConferenceFragment,
    R"(,"pzinfo": {"getConfig":"0","showHeader":"0","backNative":"0","switchSubTab":"0","getConfigByKey":"0"})",
    R"(,"externalContact": {"listContacts":"0","listVisibleScopes":"0","getLabelGroupModels":"0",)"
    R"("listExtContactFields":"0","addContacts":"0"})",
    R"(,"streamLineMode": {"getStreamLineModeGroupName":"0","openStreamLineModeManageMenu":"0"})",
    R"(,"pzConference": {"createConference":"0","joinConference":"0"})",
    kPzTodoFragment,
    kPzDiskFragment,
    kDragdropFragment,
    kPzzellFragment,
    R"(,"fs": {"openFileDialog":"0","openFilesDialog":"0"})",
    kCustomAvatarFragment,
};

// The names a fragment describes, in its order.
std::vector<std::string> FragmentNames(const std::string& fragment) {
  // Duplicates are kept and the order is the fragment's, because callers address entries by
  // position. The message fragment therefore gives 98 names although two of them are equal.
  std::vector<std::string> names;
  // The search starts at the inner brace, which skips the namespace's own name, and then moves
  // from comma to comma. In the pzTodo fragment the first hit is at 11, so the name starts at 13.
  // The next quote is at 19, which gives 19 - 11 - 2 = 6 characters, "upload". The next hit at 24
  // gives "download". This works for a single namespace: in joined fragments the later namespace
  // names would be returned as well.
  for (size_t open = fragment.find("{\""); open != std::string::npos; open = fragment.find(",\"", open + 1)) {
    // Both patterns are two characters long, a brace or comma and the opening quote, so open + 2
    // is the first character of the name in either case.
    const size_t end = fragment.find('"', open + 2);
    names.push_back(fragment.substr(open + 2, end - open - 2));
  }
  return names;
}

// Gives the text between the root functions and the closing brace. Callers add both, so the result
// is not valid JSON by itself. The order of kRegistryFragments is part of what the tests compare.
std::string RegistryFragments() {
  std::string joined;
  for (const char* fragment : kRegistryFragments)
    joined += fragment;
  return joined;
}

// Runs `body` in a new process of this program; it exits 0 when all held.
template <typename Body>
void InFreshProcess(Body body) {
  // In this style the child starts the program anew and runs the current test again up to the
  // death statement, so static state such as the composed description begins untouched. Code
  // placed before InFreshProcess in a test runs in the child as well, so registrations belong
  // inside the body.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The body reports through its returned text because a failed EXPECT in the child would not
  // reach the parent or change the exit code. The text goes to stderr, which gtest prints when the
  // exit code is not the wanted one. A comma added to this block outside parentheses would split
  // the macro's argument.
  EXPECT_EXIT(
      {
        const std::string failure = body();
        if (!failure.empty())
          std::cerr << failure;
        std::exit(failure.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Returns nothing when both are equal, so results can be joined with += and the whole stays empty
// as long as each check held. That is what InFreshProcess turns into exit code 0.
std::string Expect(const std::string& got, const std::string& wanted) {
  return got == wanted ? std::string() : "got " + got + "\nwanted " + wanted + "\n";
}

// This is the base the other descriptions extend: their expected texts begin with the same two
// functions and put the fragments before the closing brace.
TEST(SdkDescriptionTest, NoFamilyGivesTheRootFunctionsOnly) {
  InFreshProcess([] { return Expect(__GetJsapiSdkDescriptionString(), R"({"createSequenceId": "1","create": "1"})"); });
}

TEST(SdkDescriptionTest, FragmentsInRegistrationOrderOnceAndNoneLate) {
  InFreshProcess([] {
    // The registry already contains the fs family, so the explicit FSHandler calls and the second
    // Init repeat earlier registrations. Each must add nothing, or the fragment would show up
    // twice in the exact comparison below.
    vonmir_runner::InitMessageHandlersDescription();
    FSHandler::RegisterJsaipSdkItemDescription();
    vonmir_runner::InitMessageHandlersDescription();
    FSHandler::RegisterJsaipSdkItemDescription();
    const std::string wanted = R"({"createSequenceId": "1","create": "1")" + RegistryFragments() + "}";
    std::string failure = Expect(__GetJsapiSdkDescriptionString(), wanted);
    // The text was composed by the call above, so this registration comes too late. It has the
    // form of a real fragment, so it would be visible if it were taken up.
    std::string late = R"(,"late": {"f":"0"})";
    __RegisterJsaipSdkItemDescription(late);
    failure += Expect(__GetJsapiSdkDescriptionString(), wanted);
    // The caller's string must still hold its text after the rejected registration.
    failure += Expect(late, R"(,"late": {"f":"0"})");
    return failure;
  });
}

// Registers the family twice and checks two results: the description text, which must hold the
// fragment once, and the return-property map, where a second round would leave additional entries
// in the lists.
TEST(SdkDescriptionTest, ConversationFamilyDescribesItsFortyOneNamesOnce) {
  InFreshProcess([] {
    ConversationHandler::RegisterJsaipSdkItemDescription();
    ConversationHandler::RegisterJsaipSdkItemDescription();
    std::string failure = Expect(__GetJsapiSdkDescriptionString(), R"({"createSequenceId": "1","create": "1")" +
                                                                       std::string(kConversationFragment) + "}");
    // The first 36 names are recorded with the empty property, the last five not at all.
    const std::map<std::string, std::list<std::string>> properties = __Sdk_Ret_Property_Map();
    // The map is keyed by name and the 36 recorded names are distinct, so its size equals the
    // number of recorded rows.
    if (properties.size() != 36)
      failure += "recorded " + std::to_string(properties.size()) + " names\n";
    // listMembers is the first recorded name and setAutoMessageTranslate the 36th, so both ends of
    // the recorded range are covered. closeFooterbar is the 33rd and getIntersectingOrg the 21st.
    for (const char* name : {"listMembers", "setAutoMessageTranslate", "closeFooterbar", "getIntersectingOrg"}) {
      // A name recorded with the empty property has an entry with an empty list, which is not the
      // same as having no entry. count() goes first because at() throws on a missing key.
      if (properties.count(name) == 0 || !properties.at(name).empty())
        failure += std::string(name) + " not recorded empty\n";
    }
    // These are the 37th to the 41st names. They must have no entry at all, not even an empty one.
    for (const char* name :
         {"closeTopBar", "showInput", "interactMenuActionReport", "toggleSidebar", "getSidebarState"}) {
      if (properties.count(name))
        failure += std::string(name) + " recorded\n";
    }
    return failure;
  });
}

// The window family's entries recorded with the empty property: the 26th, 27th, 29th to 35th, 42nd, 43rd and
// 46th to 61st.
bool WindowRecordsEmpty(size_t index) {
  // The index counts from zero, so the 26th entry is index 25. The ranges hold 2 + 7 + 2 + 16 = 27
  // entries. Index 43, getFrameNames, lies in the gap before the last range because it has a
  // property of its own, and both positions of close, 10 and 70, are outside.
  return index == 25 || index == 26 || (index >= 28 && index <= 34) || index == 41 || index == 42 ||
         (index >= 45 && index <= 60);
}

// Each family alone, described twice: its fragment once, and the names of its table that record the empty
// return property (or, in `named`, a property of their own), no others.
TEST(SdkDescriptionTest, EachFamilyAloneDescribesItsNamesOnce) {
  // One row per family. The last two members have defaults, so a family whose recorded names hold
  // nothing needs just the first four values. The recorded lambdas capture nothing, which lets
  // them convert to plain function pointers.
  struct Case {
    void (*describe)();
    const char* fragment;
    // Counts entries and not distinct names, so the window family has 95 here although close
    // appears twice.
    size_t names;
    // Takes the zero-based position in the fragment, as FragmentNames returns it. For the user
    // family, index < 20 or 30 selects 21 of the 31 names.
    bool (*recorded)(size_t index);
    std::list<std::string> property = {};  // what each recorded name holds
    std::map<std::string, std::list<std::string>> named = {};
  } cases[] = {
      {&UserHandler::RegisterJsaipSdkItemDescription, kUserFragment, 31,
       [](size_t index) { return index < 20 || index == 30; }},
      {&GroupsettingHandler::RegisterJsaipSdkItemDescription, kGroupsettingFragment, 43,
       [](size_t index) { return index == 10 || index == 30 || index == 31; }},
      {&ZellHandler::RegisterJsaipSdkItemDescription, kZellFragment, 83, [](size_t) { return false; }},
      {&PzzellHandler::RegisterJsaipSdkItemDescription, kPzzellFragment, 9, [](size_t) { return false; }},
      {&SearchHandler::RegisterJsaipSdkItemDescription, kSearchFragment, 20, [](size_t) { return false; }},
      {&FunctionalConvSettingHandler::RegisterJsaipSdkItemDescription, kFunctionalConvSettingFragment, 4,
       [](size_t) { return true; }},
      {&WindowHandler::RegisterJsaipSdkItemDescription,
       kWindowFragment,
       95,
       &WindowRecordsEmpty,
       {},
       {{"getFrameNames", {"names"}}}},
      {&PzContactHandler::RegisterJsaipSdkItemDescription,
       kPzContactFragment,
       16,
       [](size_t) { return true; },
       {"value"}},
      {&PZDiskHandler::RegisterJsaipSdkItemDescription, kPzDiskFragment, 12, [](size_t) { return true; }},
      {&DragdropHandler::RegisterJsaipSdkItemDescription, kDragdropFragment, 1, [](size_t) { return true; }},
      {&PzSearchHandler::RegisterJsaipSdkItemDescription, kPzSearchFragment, 3, [](size_t) { return true; }, {"value"}},
      {&EmotionHandler::RegisterJsaipSdkItemDescription, kEmotionFragment, 18, [](size_t) { return true; }},
      {&DownloadHandler::RegisterJsaipSdkItemDescription, kDownloadFragment, 4, [](size_t) { return true; }},
      {&FileTaskHandler::RegisterJsaipSdkItemDescription, kFileTaskFragment, 5, [](size_t) { return true; }},
      {&ConferenceHandler::RegisterJsaipSdkItemDescription, kConferenceFragment, 4, [](size_t) { return true; }},
      {&CustomAvatarHandler::RegisterJsaipSdkItemDescription, kCustomAvatarFragment, 1, [](size_t) { return true; }},
      {&PzNetHandler::RegisterJsaipSdkItemDescription, kPzNetFragment, 2, [](size_t) { return true; }, {"value"}},
      {&PzTodoHandler::RegisterJsaipSdkItemDescription, kPzTodoFragment, 2, [](size_t) { return true; }, {"value"}},
  };
  // Each family gets its own child process, since a description composed for one would otherwise
  // still be there for the next. A child walks this loop again but enters the body of its own case
  // and skips the others.
  for (const Case& c : cases) {
    InFreshProcess([&c] {
      // The second call must change neither the text nor the property lists. For a family that
      // records "value", a repeated recording would show as a list holding it twice.
      c.describe();
      c.describe();
      std::string failure = Expect(__GetJsapiSdkDescriptionString(),
                                   R"({"createSequenceId": "1","create": "1")" + std::string(c.fragment) + "}");
      const std::vector<std::string> names = FragmentNames(c.fragment);
      // Checks the expected data itself: a name dropped from or added to the fragment by mistake
      // shifts the positions that `recorded` relies on.
      if (names.size() != c.names)
        failure += "the fragment names " + std::to_string(names.size()) + " APIs\n";
      // Starting from the fixed entries lets the loop below fill in the rest without touching
      // them. For the window family the result is getFrameNames with "names" plus 27 empty lists,
      // 28 entries in total.
      std::map<std::string, std::list<std::string>> wanted = c.named;
      for (size_t i = 0; i < names.size(); ++i) {
        // The lookup keeps an entry from `named` from being replaced. It also means that a name
        // listed twice is entered once.
        if (c.recorded(i) && !wanted.count(names[i]))
          wanted[names[i]] = c.property;
      }
      // The maps are compared whole, so a name recorded beyond the expected ones fails just as a
      // missing one does, and so does a different list.
      if (__Sdk_Ret_Property_Map() != wanted)
        failure += "return properties differ\n";
      return failure;
    });
  }
}

// This family is kept out of the table of cases above because one of its names is described twice
// and recorded with two different properties, which a single `recorded` rule per position does not
// express.
TEST(SdkDescriptionTest, MessageFamilyDescribesNinetyEightEntriesOnce) {
  InFreshProcess([] {
    MessageHandler::RegisterJsaipSdkItemDescription();
    MessageHandler::RegisterJsaipSdkItemDescription();
    const std::string description = __GetJsapiSdkDescriptionString();
    std::string failure =
        Expect(description, R"({"createSequenceId": "1","create": "1")" + std::string(kMessageFragment) + "}");
    const std::vector<std::string> names = FragmentNames(kMessageFragment);
    // Indexes 3 and 53 are the 4th and the 54th entry. The size is tested first, so a shorter list
    // ends the condition before it is indexed out of range.
    if (names.size() != 98 || names[3] != "getMessageById" || names[53] != "getMessageById")
      failure += "the entries differ\n";
    // 43 names recorded: getMessageById once with "msg" alone, the others with nothing.
    const std::map<std::string, std::list<std::string>> properties = __Sdk_Ret_Property_Map();
    // The 43 are the first 36 names and seven later ones, which the registry test below lists from
    // isReplySupport to comboSaveImageFiles. getMessageById is among the first 36 and its second
    // row adds no further name.
    if (properties.size() != 43)
      failure += "recorded " + std::to_string(properties.size()) + " names\n";
    // The 4th row creates the entry with nothing in it and the 54th adds "msg", so the list ends
    // with that one text. A second registration that recorded again would make it longer.
    if (properties.count("getMessageById") == 0 || properties.at("getMessageById") != std::list<std::string>{"msg"})
      failure += "getMessageById does not hold msg alone\n";
    // listMessage is the 1st name and getKavroCardData the 36th, the two ends of the unbroken
    // recorded range. The other two are among the later single names.
    for (const char* name : {"listMessage", "getKavroCardData", "isReplySupport", "comboSaveImageFiles"}) {
      if (properties.count(name) == 0 || !properties.at(name).empty())
        failure += std::string(name) + " not recorded empty\n";
    }
    // openReadStatusViewer is the 37th name, the first one past the recorded range, so an
    // off-by-one there is caught.
    for (const char* name : {"openReadStatusViewer", "editBrindoFile", "sendTextMsg"}) {
      if (properties.count(name))
        failure += std::string(name) + " recorded\n";
    }
    // An outside reader sees 97 distinct names.
    char path[] = "/tmp/vonmir_sdk_description_XXXXXX";
    // mkstemp fills in the X characters of `path` and creates the file, so `path` names the real
    // file from here on, which jq and unlink depend on.
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, description.data(), description.size()) != static_cast<ssize_t>(description.size()))
      return failure + "cannot write the description\n";
    close(fd);
    // A JSON object keeps one value per key, so the 98 entries read back as 97 keys. The exact
    // text comparison above cannot show how a parser treats the repeated name.
    failure += Expect(obj_to_dict_testing::Jq(".message | keys | length", path).output, "97");
    unlink(path);
    return failure;
  });
}

// Pins down how __add_api_return_property builds the lists. The key is the bare API name without
// its namespace, so families that share a name add to the same list. The registry test further
// down rests on these rules.
TEST(SdkDescriptionTest, ReturnPropertiesCollectPerBareName) {
  InFreshProcess([] {
    std::string failure;
    if (!__Sdk_Ret_Property_Map().empty())
      failure += "not empty at start\n";
    FileDialogFamily::Describe();
    // The table has already recorded "value" for this name. Equal texts are not merged, so the
    // list is expected to hold it twice.
    __add_api_return_property("openFileDialog", "value");
    // The empty text on a name not seen before creates an entry with an empty list.
    __add_api_return_property("getLocale", "");
    __add_api_return_property("getMessageById", "msg");
    // The name already has an entry here, so the empty text is appended as an element of its own
    // and the list becomes "msg" followed by the empty text. The same call as the first one for a
    // name would have left the list empty.
    __add_api_return_property("getMessageById", "");
    const std::map<std::string, std::list<std::string>> wanted = {
        {"getLocale", {}},
        {"getMessageById", {"msg", ""}},
        {"openFileDialog", {"value", "value"}},
        {"openFilesDialog", {"value"}},
    };
    if (__Sdk_Ret_Property_Map() != wanted)
      failure += "return properties differ\n";
    return failure;
  });
}

// Five rows yield four described entries: the deleteAllExcept row is left out, and both
// getMessageById rows stay at their places in the table. appDataDir is the synchronous row and
// gets "1", the others "0".
TEST(SdkDescriptionTest, OddRowsDescribeAndRecordInTableOrder) {
  InFreshProcess([] {
    OddRowsFamily::Describe();
    std::string failure = Expect(__GetJsapiSdkDescriptionString(),
                                 R"({"createSequenceId": "1","create": "1","message": {"getMessageById":"0",)"
                                 R"("appDataDir":"1","getMessageById":"0","listMessage":"0"}})");
    // getMessageById is recorded first with nothing and then with "msg", which leaves "msg" alone.
    // listMessage uses kNoProperty and so has no entry, although it is described. deleteAllExcept
    // leaves no trace of "never".
    const std::map<std::string, std::list<std::string>> wanted = {{"appDataDir", {"dir"}}, {"getMessageById", {"msg"}}};
    if (__Sdk_Ret_Property_Map() != wanted)
      failure += "return properties differ\n";
    return failure;
  });
}

// Checks the whole registry in two ways. The text must match byte for byte, and a JSON parser must
// accept it and find the namespaces in the expected order. The second check does not depend on the
// fragments, so it catches a mistake shared by a fragment and the table it mirrors, such as a
// wrong namespace order.
TEST(SdkDescriptionTest, RegistryFragmentsAreExactOnceAndParse) {
  InFreshProcess([] {
    vonmir_runner::InitMessageHandlersDescription();
    vonmir_runner::InitMessageHandlersDescription();
    const std::string description = __GetJsapiSdkDescriptionString();
    std::string failure = Expect(description, R"({"createSequenceId": "1","create": "1")" + RegistryFragments() + "}");
    char path[] = "/tmp/vonmir_sdk_description_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, description.data(), description.size()) != static_cast<ssize_t>(description.size()))
      return failure + "cannot write the description\n";
    // The file is complete at this point, since write() has no user-space buffer to flush, and jq
    // opens it by name next.
    close(fd);
    // An outside reader sees the namespaces in order, and each namespace's functions in its table's order.
    failure += Expect(
        obj_to_dict_testing::Jq("keys_unsorted", path).output,
        R"(["createSequenceId","create","app","event","graySwitchLemon","orgFeatureSwitcher","my",)"
        R"("pzSearch","pzContact","pznet",)"
        R"("conversation","auth","window","platform","tray","message","groupsetting","util","cookie","user","search",)"
        R"("download","zell","fileTask","calendar","emotion",)"
        R"("pzAnnouncement","pzGroupAnnouncement","dynamicEmotion","functionalConvSetting",)"
        R"("conference","pzinfo",)"
        R"("externalContact","streamLineMode","pzConference","pzTodo","pzDisk","dragdrop","pzzell",)"
        R"("fs","customAvatar"])");
    // `close` is described twice and read once.
    failure += Expect(obj_to_dict_testing::Jq(".window | [length, .getName, .getPostion, .close]", path).output,
                      R"([94,"1","0","0"])");
    // deleteAllExcept is described in this namespace, unlike the row of the same name in the
    // file-task family, so the exact object is compared.
    failure += Expect(obj_to_dict_testing::Jq(".cookie", path).output,
                      R"({"setPath":"0","get":"0","set":"0","delete":"0","deleteAllExcept":"0","flushStore":"0"})");
    unlink(path);
    return failure;
  });
}

// Builds the expected map in the steps below and compares it once at the end. Several steps first
// assign an empty list to a run of names and a later one replaces single entries, so the order of
// the steps matters. Where families share a name, the list depends on which of them the registry
// describes first.
TEST(SdkDescriptionTest, RegistryRecordsItsReturnProperties) {
  InFreshProcess([] {
    vonmir_runner::InitMessageHandlersDescription();
    // Names that hold a property text, with the cookie family's two empty ones beside them. Keys
    // carry no namespace: the "value" of backNative comes from pzinfo, while the window and pzzell
    // families describe that name too but record nothing for it.
    std::map<std::string, std::list<std::string>> wanted = {
        {"getValueByKeyForOrg", {"value"}},
        {"getValueByOrgAndKeyForOrg", {"value"}},
        {"isGrayUserByKey", {"value"}},
        {"list", {"value"}},
        {"read", {"value"}},
        {"getConfig", {"value"}},
        {"showHeader", {"value"}},
        {"backNative", {"value"}},
        {"switchSubTab", {"value"}},
        {"getConfigByKey", {"value"}},
        {"createConference", {"value"}},
        {"joinConference", {"value"}},
        {"get", {"cookies"}},
        {"set", {}},
        {"delete", {"deleteNum"}},
        {"flushStore", {}},
        {"getLanguage", {"language"}},
        {"getFontSize", {"fontSize"}},
        {"getLocale", {"locale"}},
        {"ksid", {"ksid"}},
        {"openFileDialog", {"value"}},
        {"openFilesDialog", {"value"}},
    };
    // Names recorded once with the empty property, listed by hand because some of their families
    // record just a part of their names. Of the nine names of `my`, three are here, getLocale is
    // above with "locale", and the remaining five have no entry.
    for (const char* empty : {"listCalendar",
                              "listHolidayArrangements",
                              "createCalendar",
                              "updateCalendar",
                              "deleteCalendar",
                              "updateExceptionDate",
                              "updateAlert",
                              "getCalendarDetail",
                              "getRepeatCalendarByUniqueId",
                              "listFolders",
                              "setFolderChecked",
                              "setFolderGroupIsCollapsed",
                              "getRecurRuleLocalizedDesc",
                              "getTopicList",
                              "getEmotionByTopic",
                              "sendGifEmotion",
                              "searchDynamicEmotionsWithCursor",
                              "searchEmotionByKeyword",
                              "getHotSearchWords",
                              "getSearchHistory",
                              "clearSearchHistory",
                              "listContacts",
                              "listVisibleScopes",
                              "getLabelGroupModels",
                              "listExtContactFields",
                              "addContacts",
                              "getStreamLineModeGroupName",
                              "openStreamLineModeManageMenu",
                              "openPath",
                              "getFilePathByUrl",
                              "getWebAppVisibilityState",
                              "hasMicroApp",
                              "getMyOpenId",
                              "getProfileExtension",
                              "setLocale",
                              "getAuthTmpCode",
                              "vipAlarm",
                              "genThumbImg",
                              "select"})
      wanted[empty] = {};
    // The fragment serves as the list of names, so positions 0 to 35 are the first 36 names that
    // the conversation test also expects. The last five are left out.
    const std::vector<std::string> conversation = FragmentNames(kConversationFragment);
    for (size_t i = 0; i < 36; ++i)
      wanted[conversation[i]] = {};
    // These are positions 10, 30 and 31 of the groupsetting fragment, the same three that its row
    // in the table of cases selects.
    for (const char* empty : {"getUpgradeGroupOrgId", "upgradeNormalGroup", "checkCanBeUpgradeServiceGroup"})
      wanted[empty] = {};
    const std::vector<std::string> user = FragmentNames(kUserFragment);
    for (size_t i = 0; i < user.size(); ++i) {
      // Same rule as in the user family's Case. Position 13 is getProfileExtension, which gets an
      // empty list here and its final value right after the loop, so that assignment has to stay
      // below.
      if (i < 20 || i == 30)
        wanted[user[i]] = {};
    }
    // `my` recorded it first with the empty text, so the user family's entry is kept as one.
    wanted["getProfileExtension"] = {""};
    // Positions 0 to 35 again. They include getMessageById at index 3, whose empty list is
    // replaced further down, and nine names that the emoticon family records a second time.
    const std::vector<std::string> message = FragmentNames(kMessageFragment);
    for (size_t i = 0; i < 36; ++i)
      wanted[message[i]] = {};
    // With the 36 above, these seven make up the 43 names that the message family's own test
    // counts.
    for (const char* empty : {"isReplySupport", "listRecommendAnswers", "ignoreSecurityTip", "scoreTranslatedData",
                              "sendRichTextMsg", "sendTextMsgByMid", "comboSaveImageFiles"})
      wanted[empty] = {};
    // Has to follow the loop over the first 36 names, which would otherwise reset this entry to an
    // empty list.
    wanted["getMessageById"] = {"msg"};
    const std::vector<std::string> window = FragmentNames(kWindowFragment);
    for (size_t i = 0; i < window.size(); ++i) {
      // Uses the same function as the family's own test, so both tests agree on the 27 positions.
      if (WindowRecordsEmpty(i))
        wanted[window[i]] = {};
    }
    // Its index, 43, is not one WindowRecordsEmpty accepts, so the loop above has not entered it.
    wanted["getFrameNames"] = {"names"};
    for (const std::string& name : FragmentNames(kConferenceFragment))
      wanted[name] = {};
    // createTask is a name of the urgent-notice family as well, but that one records nothing, so a
    // single empty list remains. cancelTask is entered here too and corrected after the next loop.
    for (const std::string& name : FragmentNames(kDownloadFragment))
      wanted[name] = {};
    // Both file-task families name cancelTask: one entry, the second family's empty property in it.
    for (const std::string& name : FragmentNames(kFileTaskFragment))
      wanted[name] = {};
    // The download family creates the entry and the file-task family then finds it present, so its
    // empty text is appended instead of ignored.
    wanted["cancelTask"] = {""};
    // The message family recorded some of the emoticon names first: those hold a second, empty entry.
    for (const std::string& name : FragmentNames(kEmotionFragment)) {
      // Nine of the 18 names are already in the map from the message family, addCustomEmotion and
      // insertDefaultEmotion among them, and their lists grow from nothing to one empty text. The
      // other nine are new and start empty. This loop needs the message names entered before it,
      // and it relies on the fragment naming each emoticon API once, or an entry would grow twice.
      if (wanted.count(name))
        wanted[name].push_back("");
      else
        wanted[name] = {};
    }
    // Groupsetting's setTop records nothing, so the functional settings' entry is the only one.
    for (const std::string& name : FragmentNames(kFunctionalConvSettingFragment))
      wanted[name] = {};
    // One "value" per name also shows that no other family recorded one of these names, because
    // that would have left a second element in the list.
    for (const std::string& name : FragmentNames(kPzContactFragment))
      wanted[name] = {"value"};
    for (const std::string& name : FragmentNames(kPzNetFragment))
      wanted[name] = {"value"};
    // The disk fragment's upload and download get an empty list here that is not their final
    // value. The to-do loop below replaces both, so it has to stay after this one.
    for (const char* fragment : {kPzDiskFragment, kDragdropFragment}) {
      for (const std::string& name : FragmentNames(fragment))
        wanted[name] = {};
    }
    // The to-do family records its names first; the cloud disk's names of the same text add the empty text.
    for (const std::string& name : FragmentNames(kPzTodoFragment))
      wanted[name] = {"value", ""};
    // The search family's searchGroup records nothing, so the directory search's entry is the only one.
    for (const std::string& name : FragmentNames(kPzSearchFragment))
      wanted[name] = {"value"};
    // Tray's, the grey switches', cookie's setPath and deleteAllExcept, platform's and the synchronous names
    // record nothing.
    return __Sdk_Ret_Property_Map() == wanted ? std::string() : std::string("return properties differ\n");
  });
}

// Rows of different names in `rows` that share a member, as "a b" lines.
template <typename Family>
std::string SharedMembers(const BaseHandler::ApiTable<Family>& rows) {
  // Stays empty when no two different names lead to the same member, which is what the callers
  // compare with.
  std::string shared;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Looking only at earlier rows reports each pair once, with the earlier name first. The pairs
    // are compared one by one because pointers to members have no ordering to sort them by.
    for (size_t j = 0; j < i; ++j) {
      // Rows without a member are skipped, since two nulls would compare equal. Rows with the same
      // name may share a member, as a name listed twice does. The std::string makes the names
      // compare by their text and not by their address.
      if (rows[i].member && rows[i].member == rows[j].member && std::string(rows[i].name) != rows[j].name)
        shared += std::string(rows[j].name) + " " + rows[i].name + "\n";
    }
  }
  return shared;
}

// The member of the first row named `name`, null without one.
template <typename Family>
BaseHandler::ApiMember Family::*MemberOf(const BaseHandler::ApiTable<Family>& rows, const std::string& name) {
  // Null comes back both for an unknown name and for a row without a member. The comparisons with
  // a real method below fail in either case.
  for (const auto& row : rows) {
    // `name` is a std::string, so this compares text. With a name listed twice the first row
    // decides.
    if (name == row.name)
      return row.member;
  }
  return nullptr;
}

// Unlike the tests above, this one reads just the dispatch tables and neither registers nor
// composes a description, so it runs directly in the test process with ordinary EXPECT checks. The
// first group shows that no two names of a family share a method, and the second that sampled
// names lead to the method of the matching name.
TEST(SdkDescriptionTest, EachNameIsServedByItsOwnMethodRefusedOnesToo) {
  EXPECT_EQ(SharedMembers(ConversationHandler::Apis()), "");
  EXPECT_EQ(SharedMembers(FunctionalConvSettingHandler::Apis()), "");
  EXPECT_EQ(SharedMembers(GroupsettingHandler::Apis()), "");
  EXPECT_EQ(SharedMembers(MessageHandler::Apis()), "");
  EXPECT_EQ(SharedMembers(SearchHandler::Apis()), "");
  EXPECT_EQ(SharedMembers(UserHandler::Apis()), "");
  // On and the name with its first letter raised, refused names included.
  EXPECT_EQ(MemberOf(ConversationHandler::Apis(), "listGroups"), &ConversationHandler::OnListGroups);
  EXPECT_EQ(MemberOf(ConversationHandler::Apis(), "getSidebarState"), &ConversationHandler::OnGetSidebarState);
  EXPECT_EQ(MemberOf(FunctionalConvSettingHandler::Apis(), "closeFunctionalConvSettingPanel"),
            &FunctionalConvSettingHandler::OnCloseFunctionalConvSettingPanel);
  EXPECT_EQ(MemberOf(GroupsettingHandler::Apis(), "upgradeNormalGroup"), &GroupsettingHandler::OnUpgradeNormalGroup);
  EXPECT_EQ(MemberOf(MessageHandler::Apis(), "translateMsg"), &MessageHandler::OnTranslateMsg);
  EXPECT_EQ(MemberOf(MessageHandler::Apis(), "getKavroCardData"), &MessageHandler::OnGetKavroCardData);
  EXPECT_EQ(MemberOf(SearchHandler::Apis(), "searchUser"), &SearchHandler::OnSearchUser);
  // The rule changes just the first letter, so the underscore and what follows it stay as they are
  // in the API name.
  EXPECT_EQ(MemberOf(UserHandler::Apis(), "openCubbin_V2"), &UserHandler::OnOpenCubbin_V2);
}

}  // namespace
}  // namespace jsapi_handler
}  // namespace client_zell
