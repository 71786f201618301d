// The contact-picker dialog as the picker and share APIs open it, and the share APIs' target lists.
#ifndef BIZ_SCHEME_OPEN_SERVICE_OPEN_SERVICE_PICKER_H_
#define BIZ_SCHEME_OPEN_SERVICE_OPEN_SERVICE_PICKER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vonmir_mvvm/ui_base/base_variant.h"

namespace biz {

// The dialog container's name and type of the contact-picker dialog.
extern const char kSelectContactsDialog[];  // "SelectContactsDialog"

using PickerAnswer = std::function<void(client_zell::VariantPtr)>;

// Posts the opening to the UI thread, also from there, so the dialog opens after the handler has returned. The
// dialog gets {"window_title", "url", "identifier"} and calls `answer` once, with null when closed without a
// pick; a later opening takes the dialog over and the earlier answer never comes. Nothing happens when no
// dialog of that name can be made.
void OpenContactPicker(const std::string& window_title, const std::string& url, int browser_id, PickerAnswer answer);

// The link card's targets: every "cids" entry, then the one-to-one conversation of `own_id` with every
// "uids" entry that is a whole decimal number. Entries of other kinds, and a missing array, give nothing.
std::vector<std::string> ShareCardTargets(const client_zell::Variant& ids, int64_t own_id);
// The file and image targets: every "cids" entry, then every "uids" entry that is a whole decimal number.
std::vector<std::string> ShareMessageTargets(const client_zell::Variant& ids);

}  // namespace biz

#endif  // BIZ_SCHEME_OPEN_SERVICE_OPEN_SERVICE_PICKER_H_
