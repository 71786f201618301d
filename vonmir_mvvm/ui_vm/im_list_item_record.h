// The conversation list's record of one conversation: a map built from the engine's conversation, which the
// list view-model completes with names, keeps, sorts and publishes, and which the list's rows carry.
#ifndef VONMIR_MVVM_UI_VM_IM_LIST_ITEM_RECORD_H_
#define VONMIR_MVVM_UI_VM_IM_LIST_ITEM_RECORD_H_

#include <QMetaType>

#include <string>

#include "davidi/ovx_types.h"
#include "vonmir_mvvm/ui_base/base_variant.h"

namespace client_zell {

// A new record, or null for a conversation that is not normal, of a type the list does not show, or whose
// member or owner ids are not two decimal numbers (single and entrance) or one (group). UI thread: it reads
// the contact cache and the localisation table.
VariantPtr OVXConversationToVariant(const ostrel::yorb::OVXConversation& conversation);

// The record's text of a message another person recalled, naming them by `sender_name`. UI thread.
std::string RecalledByText(const std::string& sender_name);

// One record inside a QVariant; the list stores it under Qt::UserRole + 1 of each row.
struct IMListItemData {
  Variant data;
};

// The type's name for Qt, "client_zell::IMListItemData"; done once, from any thread.
void RegisterIMListItemDataType();

}  // namespace client_zell

Q_DECLARE_METATYPE(client_zell::IMListItemData)

#endif  // VONMIR_MVVM_UI_VM_IM_LIST_ITEM_RECORD_H_
