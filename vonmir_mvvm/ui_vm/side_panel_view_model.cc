/*
 * Takes the web event registration and refuses other codes; derived classes change that step by
 * overriding registerWebEvent, which actionImpl calls virtually. notifyOwner finds the panel's
 * parent anew on each call, so no pointer to the owner is kept.
 */
#include "vonmir_mvvm/ui_vm/side_panel_view_model.h"

#include "base/logging.h"

namespace client_zell {

SidePanelViewModel::SidePanelViewModel() = default;

SidePanelViewModel::~SidePanelViewModel() = default;

bool SidePanelViewModel::actionImpl(int code, VariantPtr args) {
  if (code == base_view_mode::kActionRegisterWebEvent)
    return registerWebEvent(args);
  return false;
}

bool SidePanelViewModel::registerWebEvent(VariantPtr /*args*/) {
  return true;
}

bool SidePanelViewModel::notifyOwner(int event, VariantPtr record) {
  View* panel = getView();
  View* owner = panel ? panel->getParent() : nullptr;
  if (!owner) {
    LOG(WARNING) << "SidePanelViewModel: no owner for event " << event;
    return false;
  }
  owner->notify(event, record);
  return true;
}

}  // namespace client_zell
