// The workbench's view-model: asks the directory for the organisations ("portals") the signed-in user has a
// workbench in, hands the list to the window for its switcher, records the chosen organisation, and gives the
// window the default workbench page when there is no organisation or the first request fails. Answers may come
// on any thread; all state is read and written on the UI thread.
#ifndef VONMIR_MVVM_UI_VM_WORKBENCH_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_WORKBENCH_VIEW_MODEL_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "biz/contact/kpw_contact_controller.h"
#include "vonmir_mvvm/ui_base/base_router.h"
#include "vonmir_mvvm/ui_base/view_events.h"

namespace client_zell {

class WorkbenchViewModel : public ViewModel {
 public:
  using PortalList = std::vector<biz::PortalCell>;
  using PortalSuccess = std::function<void(PortalList&)>;
  using PortalFailure = biz::CKPWContactController::FailureFunc_t;
  // Asks for the portal list; either callback may run on another thread.
  using PortalSource = std::function<void(PortalSuccess, PortalFailure)>;

  WorkbenchViewModel();

  // Null puts the directory controller back.
  static void SetPortalSourceForTesting(PortalSource source);

  bool actionImpl(int code, VariantPtr args) override;
  // The first activation after construction or after 1005 requests the organisations.
  void activate() override;
  void inactivate() override;

 protected:
  void initCorp();
  bool onUpdateCorp(VariantPtr value);
  bool onChangeCorp(VariantPtr value);
  bool onUninitCorp(VariantPtr value);
  void onAddDefaultPage();

 private:
  // Numbers a request and sends it; `answer` and `failed` run on the UI thread with the request's number.
  void request(std::function<void(WorkbenchViewModel*, int32_t, const PortalList&)> answer,
               std::function<void(WorkbenchViewModel*, int32_t)> failed);
  bool stale(int32_t number) const { return number != request_id_; }
  // The switcher's rows, logged one by one.
  static VariantPtr CorpArray(const PortalList& portals);

  bool init_corp_ = false;
  // Never reset: an answer from before a close must not match a request made after the next show.
  int32_t request_id_ = 0;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_WORKBENCH_VIEW_MODEL_H_
