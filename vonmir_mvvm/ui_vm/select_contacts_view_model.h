// The contact picker's view-model. The picker page decides what is picked and the dialog hands its answer on
// unchanged, so no action reaches it: it exists because every view is bound to one. UI thread only.
#ifndef VONMIR_MVVM_UI_VM_SELECT_CONTACTS_VIEW_MODEL_H_
#define VONMIR_MVVM_UI_VM_SELECT_CONTACTS_VIEW_MODEL_H_

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

class SelectContactsViewModel : public ViewModel {
 public:
  // Answers no action: false.
  bool actionImpl(int code, VariantPtr value) override;
};

}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_SELECT_CONTACTS_VIEW_MODEL_H_
