// What the chat view-model's files share: reading requests and picker answers without an accessor that throws,
// and the shared message box's input. Any thread unless noted.
#ifndef VONMIR_MVVM_UI_VM_CHAT_VIEW_MODE_SUPPORT_H_
#define VONMIR_MVVM_UI_VM_CHAT_VIEW_MODE_SUPPORT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vonmir_mvvm/ui_base/base_router.h"

namespace client_zell {

namespace chat_vm {

// page_args::Text and page_args::Bool under the names the download and save steps use.
std::string TextAt(const VariantPtr& value, const char* key);
bool BoolAt(const VariantPtr& value, const char* key);
// Whether a conversation record is a group's: mentions and the member picker belong there only.
bool InGroup(const VariantPtr& record);
// The callback of a map's entry; empty for any other shape.
AlertCallback CallbackAt(const VariantPtr& value, const char* key);

// The strings of the array `list`; nothing when it is none, and elements that are not strings are left out.
std::vector<std::string> TextsOf(const Variant* list);

// The strings of answer["ids"][list] of a contact picker; nothing where a step has another shape, and
// elements that are not strings are left out.
std::vector<std::string> PickedIds(const VariantPtr& answer, const char* list);

// The shared message box's input: localised title, content and buttons, "type" 0, the style, 430 x 180.
VariantPtr MessageBoxInput(const char* title_key, const char* content_key, const char* left_key, const char* right_key,
                           const char* style);
// Whether a message box answered with its left button.
bool LeftButton(const VariantPtr& answer);

// The shared contact picker, made on first use; the container keeps it for the life of the process. UI thread.
DialogView* ContactPicker();

}  // namespace chat_vm
}  // namespace client_zell

#endif  // VONMIR_MVVM_UI_VM_CHAT_VIEW_MODE_SUPPORT_H_
