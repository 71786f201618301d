// The product schemes' in-app actions: the host "vonmirclient" and a fixed path name an action, whose
// parameters come in the query. Views are reached only by path and by name. View work runs on the UI thread
// (the scheme manager dispatches there); the auth-code answers are posted back to it.
#ifndef BIZ_SCHEME_SCHEME_HANDLER_VONMIR_SCHEME_HANDLER_H_
#define BIZ_SCHEME_SCHEME_HANDLER_VONMIR_SCHEME_HANDLER_H_

#include <functional>
#include <map>
#include <string>

#include "biz/scheme/scheme_manager.h"

namespace biz {

class VonmirSchemeHandler : public BaseSchemeHandler {
 public:
  using Action = std::function<bool(const HandleStru&)>;

  VonmirSchemeHandler();
  ~VonmirSchemeHandler() override;

  // Looks up host, then path, exactly.
  bool handle(const HandleStru& stru) override;

  bool openLink(const HandleStru& stru);
  bool openApp(const HandleStru& stru);
  bool sendMessage(const HandleStru& stru);
  bool openMeetingDetail(const HandleStru& stru);
  bool joinAvmeeting(const HandleStru& stru);
  bool openZellList(const HandleStru& stru);
  bool showUserProfile(const HandleStru& stru);
  bool openFriendApplyList(const HandleStru& stru);

  void onOpenApp(int from_window, const std::string& title, const std::string& container_type,
                 const std::string& corp_id, const std::string& app_id, const std::string& redirect_type,
                 const std::string& redirect_url, const std::string& params, const std::string& slide_panel_option,
                 const std::string& workbench_type, bool force_refresh);

 private:
  std::map<std::string, std::map<std::string, Action>> actions_;
};

}  // namespace biz

#endif  // BIZ_SCHEME_SCHEME_HANDLER_VONMIR_SCHEME_HANDLER_H_
