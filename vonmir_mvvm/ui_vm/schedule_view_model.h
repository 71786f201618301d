// The schedule page's view-model: it keeps the page's address with the approval and calendar to-do counts in
// the property "url", sets the schedule button's badge and hands the counts to the shown page on every to-do
// change, opens side pages (the current tab's settings, the page's own requests) in the page's side panel or as
// workbench tabs, and shows every schedule reminder in the one reminder dialog, switching to the page at the
// reminder's address when the user asks to see it.
#ifndef VONMIR_MVVM_UI_VM_SCHEDULE_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_SCHEDULE_VIEW_MODEL_H_

#include <cstdint>
#include <memory>
#include <string>

#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"

namespace biz {
struct MessageBoxScheduleNotify;
}  // namespace biz

namespace client_zell {

class ScheduleViewModel : public ViewModel {
 public:
  // The registry's creator: a view-model that hears the message box's changes and reminders.
  static std::shared_ptr<ScheduleViewModel> Create();

  // Runs the to-do change once (badge and first "url"); it hears nothing until Create registers it.
  ScheduleViewModel();
  // Removes both observers; work already posted finds the view-model gone.
  ~ScheduleViewModel() override;

  // UI thread. 1001 stores the browser id; 1004 and 1005 open side pages; anything else false.
  bool actionImpl(int code, VariantPtr args) override;
  // UI thread; activation rebuilds "url".
  void activate() override;
  void inactivate() override;

  // UI thread; the observers post them there.
  void onTodoUnreadChanged();
  void onScheduleNotify(const biz::MessageBoxScheduleNotify& notify);

 private:
  // Both message-box observers, holding this view-model weakly: they only post.
  void listen();
  void updateUrl();
  bool openSetting();
  bool openSidePanel(VariantPtr args);
  void reloadSidePanel(const std::string& title, const std::string& url);
  void onReminderAnswer(const std::string& url, VariantPtr answer);

  int64_t browser_id_ = -1;
  // Set while the reminder's own address is shown: the activation that shows it must not rebuild it.
  bool dont_update_url_ = false;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_SCHEDULE_VIEW_MODEL_H_
