/*
 * Checks the shape of loosely typed page values before reading them, so input of another shape
 * gives an empty list, an empty callback or false. Lookups go through page_args, and the list
 * readers build on one another: PickedIds finds the array and TextsOf filters it. MessageBoxInput
 * and LeftButton are the two ends of one question, the input handed to the box and the reading of
 * its answer. Nothing is kept between calls.
 */
#include "vonmir_mvvm/ui_vm/chat_view_mode_support.h"

#include "biz/biz_others/i18n_manager.h"
#include "vonmir_mvvm/ui_base/page_args.h"

namespace client_zell {
namespace chat_vm {

std::string TextAt(const VariantPtr& value, const char* key) {
  return page_args::Text(value, key);
}

bool BoolAt(const VariantPtr& value, const char* key) {
  return page_args::Bool(value, key);
}

bool InGroup(const VariantPtr& record) {
  return TextAt(record, "type") == "group";
}

AlertCallback CallbackAt(const VariantPtr& value, const char* key) {
  const Variant* entry = page_args::Member(value, key);
  if (!entry || !entry->isFunction())
    return AlertCallback();
  // The entry is const here, so the callback is taken from a mutable copy and the caller's value
  // stays as it was.
  Variant copy = *entry;
  return copy.asFunction();
}

std::vector<std::string> TextsOf(const Variant* list) {
  std::vector<std::string> texts;
  if (!list || !list->isArray())
    return texts;
  for (const Variant& item : list->asConstArray()) {
    if (item.isString())
      texts.push_back(item.asConstString());
  }
  return texts;
}

std::vector<std::string> PickedIds(const VariantPtr& answer, const char* list) {
  const Variant* ids_map = page_args::Member(answer, "ids");
  // A missing "ids" goes on as a null pointer, which TextsOf turns into an empty list. With
  // {"ids": {"a": ["7", 8]}} and the list "a", the result is just "7".
  return TextsOf(ids_map ? page_args::Member(*ids_map, list) : nullptr);
}

VariantPtr MessageBoxInput(const char* title_key, const char* content_key, const char* left_key, const char* right_key,
                           const char* style) {
  biz::I18NManager& texts = biz::I18NManager::Instance();
  auto input = std::make_shared<Variant>(Variant::Map());
  Variant& in = *input;
  in["window_title"] = Variant(texts.GetLocalizedString(title_key));
  in["content"] = Variant(texts.GetLocalizedString(content_key));
  in["left_btn_txt"] = Variant(texts.GetLocalizedString(left_key));
  in["right_btn_txt"] = Variant(texts.GetLocalizedString(right_key));
  in["type"] = Variant(0L);
  in["style"] = Variant(style);
  in["width"] = Variant(430L);
  in["height"] = Variant(180L);
  return input;
}

bool LeftButton(const VariantPtr& answer) {
  int64_t index = -1;
  return page_args::ReadInt(answer, "buttonIndex", &index, page_args::kIntegers) && index == 0;
}

DialogView* ContactPicker() {
  return DialogContainer::Instance().getObject("SelectContactsDialog", "SelectContactsDialog", true);
}

}  // namespace chat_vm
}  // namespace client_zell
