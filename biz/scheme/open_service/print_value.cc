/*
 * Writes a CEF value tree to the information log by recursion: the dictionary and list printers
 * hand each element to one switch on its type, which calls them again for nested containers.
 */
#include "biz/scheme/open_service/print_value.h"

#include "base/logging.h"

namespace biz {

namespace {

void PrintValue(CefRefPtr<CefValue> value) {
  // A null value is treated as an invalid type, so it reaches the default branch instead of being
  // dereferenced.
  switch (value ? value->GetType() : VTYPE_INVALID) {
    case VTYPE_BOOL:
      LOG(INFO) << (value->GetBool() ? "true" : "false");
      break;
    case VTYPE_INT:
      LOG(INFO) << value->GetInt();
      break;
    case VTYPE_DOUBLE:
      LOG(INFO) << value->GetDouble();
      break;
    case VTYPE_STRING:
      LOG(INFO) << value->GetString().ToString();
      break;
    case VTYPE_DICTIONARY:
      KTPrintValue(value->GetDictionary());
      break;
    case VTYPE_LIST:
      KTPrintValue(value->GetList());
      break;
    default:
      LOG(INFO) << "unknow-------";
      break;
  }
}

}  // namespace

void KTPrintValue(CefRefPtr<CefDictionaryValue> dictionary) {
  CefDictionaryValue::KeyList keys;
  // A null dictionary logs nothing, while an empty one still logs its two braces.
  if (!dictionary || !dictionary->GetKeys(keys))
    return;
  LOG(INFO) << "{";
  for (const CefString& key : keys) {
    LOG(INFO) << key.ToString() << ": ";
    PrintValue(dictionary->GetValue(key));
    LOG(INFO) << ",";
  }
  LOG(INFO) << "}";
}

// Follows list order, with a comma after the last entry too.
void KTPrintValue(CefRefPtr<CefListValue> list) {
  if (!list)
    return;
  LOG(INFO) << "[";
  for (size_t i = 0; i < list->GetSize(); ++i) {
    PrintValue(list->GetValue(i));
    LOG(INFO) << ",";
  }
  LOG(INFO) << "]";
}

}  // namespace biz
