#include "vonmir_mvvm/ui_vm/select_contacts_view_model.h"

namespace client_zell {

bool SelectContactsViewModel::actionImpl(int /*code*/, VariantPtr /*value*/) {
  return false;
}

}  // namespace client_zell
