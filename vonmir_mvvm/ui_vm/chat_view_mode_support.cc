#include "vonmir_mvvm/ui_vm/chat_view_mode_support.h"

#include "base/strings/string_number_conversions.h"
#include "biz/biz_others/i18n_manager.h"

namespace client_zell {
namespace chat_vm {

namespace {

const Variant* EntryOf(const VariantPtr& value, const char* key) {
  if (!value || !value->isMap() || !value->has(key))
    return nullptr;
  return &value->at(key);
}

}  // namespace

bool HasText(const VariantPtr& value, const char* key) {
  const Variant* entry = EntryOf(value, key);
  return entry && entry->isString();
}

std::string TextAt(const VariantPtr& value, const char* key) {
  const Variant* entry = EntryOf(value, key);
  return entry && entry->isString() ? entry->asConstString() : std::string();
}

bool Int64At(const VariantPtr& value, const char* key, int64_t* out) {
  const Variant* entry = EntryOf(value, key);
  if (!entry || !entry->isInt64())
    return false;
  *out = entry->asInt64();
  return true;
}

bool BoolAt(const VariantPtr& value, const char* key) {
  const Variant* entry = EntryOf(value, key);
  return entry && entry->isBool() && entry->asBool();
}

AlertCallback CallbackAt(const VariantPtr& value, const char* key) {
  const Variant* entry = EntryOf(value, key);
  if (!entry || !entry->isFunction())
    return AlertCallback();
  Variant copy = *entry;
  return copy.asFunction();
}

std::vector<std::string> PickedIds(const VariantPtr& answer, const char* list) {
  std::vector<std::string> ids;
  const Variant* picked = EntryOf(answer, "ids");
  if (!picked || !picked->isMap() || !picked->has(list) || !picked->at(list).isArray())
    return ids;
  for (const Variant& id : picked->at(list).asConstArray()) {
    if (id.isString())
      ids.push_back(id.asConstString());
  }
  return ids;
}

bool WholeInt64(const std::string& text, int64_t* value) {
  return base::StringToInt64(text, value);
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
  return Int64At(answer, "buttonIndex", &index) && index == 0;
}

DialogView* ContactPicker() {
  return DialogContainer::Instance().getObject("SelectContactsDialog", "SelectContactsDialog", true);
}

}  // namespace chat_vm
}  // namespace client_zell
