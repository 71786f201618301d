/*
 * Keeps the workbench window supplied with the user's organisations through properties the window
 * reads. Activation starts the first request, a refresh starts further ones, and closing the
 * workbench allows the next activation to ask again. Each request carries a number, and its answer
 * is posted to the UI thread, where it is compared with the latest number before anything is
 * published. When the list cannot be had, or the first one is empty, the default page is offered
 * instead.
 */
#include "vonmir_mvvm/ui_vm/workbench_view_model.h"

#include <memory>
#include <utility>

#include "base/logging.h"
#include "biz/biz_others/error_result.h"
#include "biz/biz_others/web_content_manager.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_helpers.h"
#include "vonmir_mvvm/ui_base/post_to_ui.h"

namespace client_zell {

namespace {

const char kCorpId[] = "corpId";
const char kInitCorp[] = "initCorp";
const char kUpdateCorp[] = "updateCorp";
const char kAddOnepage[] = "addOnePage";
const char kWorkbenchPage[] = "workbench";
const char kWorkbenchTitleKey[] = "pc_workbench_market";

// Empty until a test sets it, and an empty source makes request use the directory controller. As a
// static it is shared by every instance.
WorkbenchViewModel::PortalSource& PortalSourceForTesting() {
  static WorkbenchViewModel::PortalSource source;
  return source;
}

VariantPtr EmptyArray() {
  return std::make_shared<Variant>(Variant::Array());
}

}  // namespace

// "corpId" holds "-1" until onChangeCorp replaces it, so a reader finds a value from the start.
WorkbenchViewModel::WorkbenchViewModel() {
  setProperty(kCorpId, std::make_shared<Variant>(std::string("-1")), true);
}

// static
void WorkbenchViewModel::SetPortalSourceForTesting(PortalSource source) {
  PortalSourceForTesting() = std::move(source);
}

bool WorkbenchViewModel::actionImpl(int code, VariantPtr args) {
  switch (code) {
    case workbench_view_model::kActionChangeCorp:
      return onChangeCorp(args);
    case workbench_view_model::kActionUninitCorp:
      return onUninitCorp(args);
    case workbench_view_model::kActionUpdateCorp:
      return onUpdateCorp(args);
    default:
      return false;
  }
}

void WorkbenchViewModel::activate() {
  activate_ = true;
  initCorp();
}

void WorkbenchViewModel::inactivate() {
  activate_ = false;
}

void WorkbenchViewModel::request(std::function<void(WorkbenchViewModel*, int32_t, const PortalList&)> answer,
                                 std::function<void(WorkbenchViewModel*, int32_t)> failed) {
  // Taking a new number makes every earlier request stale at once, before the new one is answered.
  // If the first request is 1 and a refresh is 2, a late answer to 1 fails the test 1 != 2 and is
  // dropped, even if 2 then fails.
  const int32_t number = ++request_id_;
  const std::weak_ptr<WorkbenchViewModel> weak = WeakSelf(this);
  PortalSuccess on_success = [weak, number, answer](PortalList& portals) {
    // The list arrives by reference and may be gone when the UI task runs, so the task owns a
    // copy.
    PostToUi(weak, [number, answer, copy = portals](WorkbenchViewModel& self) { answer(&self, number, copy); });
  };
  PortalFailure on_failure = [weak, number, failed](const biz::ErrorResult& error) {
    LOG(ERROR) << "GetPortal failed." << error.debugString();
    PostToUi(weak, [number, failed](WorkbenchViewModel& self) { failed(&self, number); });
  };
  if (const PortalSource& source = PortalSourceForTesting())
    source(std::move(on_success), std::move(on_failure));
  else
    biz::CKPWContactController::Instance().GetPortal(std::move(on_success), std::move(on_failure));
}

// static
VariantPtr WorkbenchViewModel::CorpArray(const PortalList& portals) {
  Variant::Array corps;
  for (const biz::PortalCell& portal : portals) {
    // Ids go out as text, the form "corpId" starts with: id 7 becomes "7".
    const std::string id = std::to_string(portal.id);
    LOG(INFO) << "workbench -- id " << id << " name " << portal.name;
    corps.push_back(Variant(Variant::Map{{"id", Variant(id)}, {"name", Variant(portal.name)}}));
  }
  return std::make_shared<Variant>(std::move(corps));
}

void WorkbenchViewModel::initCorp() {
  if (init_corp_)
    return;
  // Set before the request goes out, so a second activation while the answer is pending does not
  // ask again. A failure leaves it set too; onUninitCorp is what clears it.
  init_corp_ = true;
  request(
      [](WorkbenchViewModel* self, int32_t number, const PortalList& portals) {
        // The two tests catch different cases. After a close the flag is false. After a close and
        // a new show the flag is true again, but the old answer carries 1 while the latest request
        // is 2.
        if (!self->init_corp_ || self->stale(number))
          return;
        if (portals.empty()) {
          self->onAddDefaultPage();
          return;
        }
        self->setProperty(kInitCorp, CorpArray(portals), true);
      },
      [](WorkbenchViewModel* self, int32_t number) {
        if (self->init_corp_ && !self->stale(number))
          self->onAddDefaultPage();
      });
}

bool WorkbenchViewModel::onUpdateCorp(VariantPtr) {
  request(
      [](WorkbenchViewModel* self, int32_t number, const PortalList& portals) {
        if (!self->stale(number))
          self->setProperty(kUpdateCorp, CorpArray(portals), true);
      },
      [](WorkbenchViewModel* self, int32_t number) {
        // A refresh overtaken by a later request must not empty what that request brought.
        if (self->stale(number))
          return;
        // The switcher is emptied before the default page is added, so no organisations from an
        // earlier answer stay beside it.
        self->setProperty(kInitCorp, EmptyArray(), true);
        self->onAddDefaultPage();
      });
  return true;
}

bool WorkbenchViewModel::onChangeCorp(VariantPtr value) {
  // Stores a copy, so later changes to the caller's value do not reach the property; null becomes
  // an empty string.
  setProperty(kCorpId, value ? std::make_shared<Variant>(*value) : std::make_shared<Variant>(std::string()), true);
  return true;
}

bool WorkbenchViewModel::onUninitCorp(VariantPtr) {
  // With the flag cleared, a first request still under way can no longer fill the list emptied
  // below, and the next activation starts a new one.
  init_corp_ = false;
  setProperty(kInitCorp, EmptyArray(), true);
  inactivate();
  return true;
}

void WorkbenchViewModel::onAddDefaultPage() {
  Variant::Map page{
      {"name", Variant(kWorkbenchTitleKey)},
      {"url", Variant(biz::WebContentManager::Instance().GetHtmlPath(kWorkbenchPage))},
      {"icon", Variant("")},
      {"can_close", Variant(false)},
      {"set_as_current", Variant(false)},
  };
  setProperty(kAddOnepage, std::make_shared<Variant>(std::move(page)), true);
}

}  // namespace client_zell
