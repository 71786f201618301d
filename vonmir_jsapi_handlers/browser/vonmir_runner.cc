/*
 * Holds the compile-time list of JSAPI handler families and runs the four registry operations over
 * it. Each public function forwards to a static member of FamilyTable, which expands the same type
 * list, so creation, description and the two name listings follow one order. Handler objects go
 * into the caller's map; nothing is stored here. A family that is missing from the list is neither
 * created nor described by this code.
 */
#include "vonmir_jsapi_handlers/browser/vonmir_runner.h"

#include <algorithm>

#include "vonmir_jsapi_handlers/browser/app_handler.h"
#include "vonmir_jsapi_handlers/browser/auth_handler.h"
#include "vonmir_jsapi_handlers/browser/calendar_handler.h"
#include "vonmir_jsapi_handlers/browser/conference_handler.h"
#include "vonmir_jsapi_handlers/browser/conversation_handler.h"
#include "vonmir_jsapi_handlers/browser/cookie_handler.h"
#include "vonmir_jsapi_handlers/browser/custom_avatar_handler.h"
#include "vonmir_jsapi_handlers/browser/download_handler.h"
#include "vonmir_jsapi_handlers/browser/dynamic_emotion_handler.h"
#include "vonmir_jsapi_handlers/browser/emotion_handler.h"
#include "vonmir_jsapi_handlers/browser/event_handler.h"
#include "vonmir_jsapi_handlers/browser/external_contact_handler.h"
#include "vonmir_jsapi_handlers/browser/file_task_handler.h"
#include "vonmir_jsapi_handlers/browser/fs_handler.h"
#include "vonmir_jsapi_handlers/browser/functional_conv_setting_handler.h"
#include "vonmir_jsapi_handlers/browser/gray_switch_lemon_handler.h"
#include "vonmir_jsapi_handlers/browser/groupsetting_handler.h"
#include "vonmir_jsapi_handlers/browser/message_handler.h"
#include "vonmir_jsapi_handlers/browser/my_handler.h"
#include "vonmir_jsapi_handlers/browser/org_feature_switcher_handler.h"
#include "vonmir_jsapi_handlers/browser/pending_handler_families.h"
#include "vonmir_jsapi_handlers/browser/platform_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_announcement_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_conference_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_contact_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_disk_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_group_announcement_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_net_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_search_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_todo_handler.h"
#include "vonmir_jsapi_handlers/browser/pz_zell_handler.h"
#include "vonmir_jsapi_handlers/browser/pzinfo_handler.h"
#include "vonmir_jsapi_handlers/browser/search_handler.h"
#include "vonmir_jsapi_handlers/browser/stream_line_mode_handler.h"
#include "vonmir_jsapi_handlers/browser/tray_handler.h"
#include "vonmir_jsapi_handlers/browser/user_handler.h"
#include "vonmir_jsapi_handlers/browser/util_handler.h"
#include "vonmir_jsapi_handlers/browser/window_handler.h"
#include "vonmir_jsapi_handlers/browser/zell_handler.h"

namespace client_zell {
namespace vonmir_runner {

namespace {

using namespace jsapi_handler;

// Pairs a family's SDK name with its API names. It needs just the static members Apis() and
// cef_declare_sdk_name_, so no handler instance has to exist.
template <typename Family>
std::pair<std::string, std::vector<std::string>> TableNames() {
  std::vector<std::string> names;
  for (const auto& row : Family::Apis()) {
    // A table may name an API twice: `window` has one `close` row with a member and a later one
    // without. The first occurrence fixes the position and later ones are dropped. The linear
    // search keeps table order, which a set would lose.
    if (std::find(names.begin(), names.end(), row.name) == names.end())
      names.push_back(row.name);
  }
  return {Family::cef_declare_sdk_name_, names};
}

// One list serves every operation, so their orders cannot drift apart.
template <typename... Families>
struct FamilyTable {
  // Folding over the comma operator runs the calls from left to right, so families are created in
  // list order. If two had the same SDK name, the later one would take the map entry.
  static void Create(MessageHandlerMap& map) { (Families::CreateMessageHandlers(map), ...); }
  static void Describe() { (Families::RegisterJsaipSdkItemDescription(), ...); }
  static std::vector<std::string> Names() { return {Families::cef_declare_sdk_name_...}; }
  static std::vector<std::pair<std::string, std::vector<std::string>>> ApiNames() {
    // Elements of a braced list are also evaluated from left to right, so entry i here and entry i
    // of Names() belong to the same family.
    return {TableNames<Families>()...};
  }
};

// The single place to add or remove a family, along with its include above. Position matters: it
// sets the order of creation, of the description fragments and of both name lists.
typedef FamilyTable<AppHandler, EventHandler, GraySwitchLemonHandler, OrgFeatureSwitcherHandler, MyHandler,
                    PzSearchHandler, PzContactHandler, PznetHandler, ConversationHandler, AuthHandler, WindowHandler,
                    PlatformHandler, TrayHandler, MessageHandler, GroupsettingHandler, UtilHandler, CookieHandler,
                    UserHandler, SearchHandler, DownloadHandler, ZellHandler, FileTaskHandler, CalendarHandler,
                    EmotionHandler, PzAnnouncementHandler, PzGroupAnnouncementHandler, DynamicEmotionHandler,
                    FunctionalConvSettingHandler, ConferenceHandler, PzinfoHandler, ExternalContactHandler,
                    StreamLineModeHandler, PzConferenceHandler, PzTodoHandler, PZDiskHandler, DragdropHandler,
                    PzzellHandler, FSHandler, CustomAvatarHandler>
    AllFamilies;

}  // namespace

// Adds to the map without clearing it, so entries under other names survive. The map holds raw
// pointers, and releasing the instances falls to its holder.
void CreateMessageHandlers(MessageHandlerMap& map) {
  AllFamilies::Create(map);
}

void InitMessageHandlersDescription() {
  AllFamilies::Describe();
}

std::vector<std::string> RegisteredSdkNames() {
  return AllFamilies::Names();
}

// Built anew on each call from the families' static tables, so it can be used before any handler
// has been created.
std::vector<std::pair<std::string, std::vector<std::string>>> RegisteredApiNames() {
  return AllFamilies::ApiNames();
}

}  // namespace vonmir_runner
}  // namespace client_zell
