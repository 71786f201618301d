// Page values into JSON text, base values and variants, and variants back into page values.
#include <cstdio>
#include <cstring>

#include "base/values.h"
#include "utility/cef_and_base_value_transformation.h"
#include "vonmir_jsapi_handlers/browser/obj_to_dict.h"

namespace {

using client_zell::Variant;
using client_zell::VariantPtr;

// A page string going to a variant, and a variant map's key, ends at its first NUL, as it would in the C string it
// is handed on as.
std::string UpToNul(const std::string& text) {
  // strlen stops at the first NUL, so the five bytes a, b, NUL, c, d give length 2 and come back
  // as "ab"; a text without a NUL comes back whole.
  return text.substr(0, std::strlen(text.c_str()));
}

void WriteString(rapidjson::PrettyWriter<rapidjson::StringBuffer>& writer, const CefString& text) {
  const std::string utf8 = text.ToString();
  // The length is passed explicitly, so a NUL inside the text does not end it: it is written as an
  // escape and the rest follows. Variants differ here, as UpToNul cuts their strings.
  writer.String(utf8.data(), static_cast<rapidjson::SizeType>(utf8.size()));
}

// Writes one page value; false for a kind JSON leaves out.
template <typename Container, typename Key>
bool WriteEntry(rapidjson::PrettyWriter<rapidjson::StringBuffer>& writer, const Container& container, const Key& key) {
  // Serves both container kinds: a dictionary is asked by key, a list by index. Nested containers
  // go back through writeDictToJson or writeListToJson, so the depth of recursion follows the
  // depth of the page's value.
  switch (container->GetType(key)) {
    case VTYPE_BOOL:
      writer.Bool(container->GetBool(key));
      return true;
    case VTYPE_INT:
      writer.Int(container->GetInt(key));
      return true;
    case VTYPE_DOUBLE:
      writer.Double(container->GetDouble(key));
      return true;
    case VTYPE_STRING:
      WriteString(writer, container->GetString(key));
      return true;
    case VTYPE_DICTIONARY:
      writeDictToJson(writer, container->GetDictionary(key));
      return true;
    case VTYPE_LIST:
      writeListToJson(writer, container->GetList(key));
      return true;
    // Nothing has been written at this point. A list can therefore ignore the result and go on,
    // but a dictionary must know before it writes the key, which is why IsJsonKind exists.
    default:
      return false;
  }
}

// Must name exactly the kinds that WriteEntry writes. A kind accepted here but not handled there
// would leave a key with no value after it, and the JSON would be broken.
bool IsJsonKind(CefValueType type) {
  return type == VTYPE_BOOL || type == VTYPE_INT || type == VTYPE_DOUBLE || type == VTYPE_STRING ||
         type == VTYPE_DICTIONARY || type == VTYPE_LIST;
}

void WriteFile(const std::string& path, const std::string& text) {
  // "w" creates the file or empties an existing one, so earlier content is replaced and not
  // appended to. The "e" is the glibc flag for close-on-exec, which keeps a child process from
  // inheriting the descriptor.
  std::FILE* file = std::fopen(path.c_str(), "w+e");
  // A path that cannot be opened ends the write quietly; the function returns nothing, so callers
  // are not told.
  if (!file)
    return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
  std::fclose(file);
}

// The variant of one page entry; null for a kind a variant does not hold.
template <typename Container, typename Key>
VariantPtr EntryToVariant(const Container& container, const Key& key) {
  // Follows the same six kinds as WriteEntry, but builds new variants. Nested containers come back
  // from CefDictToVariant and CefListToVariant, which call this function again for their own
  // entries.
  switch (container->GetType(key)) {
    case VTYPE_BOOL:
      return std::make_shared<Variant>(container->GetBool(key));
    case VTYPE_INT:
      return std::make_shared<Variant>(static_cast<long>(container->GetInt(key)));
    case VTYPE_DOUBLE:
      return std::make_shared<Variant>(container->GetDouble(key));
    case VTYPE_STRING:
      return std::make_shared<Variant>(UpToNul(container->GetString(key).ToString()));
    case VTYPE_DICTIONARY:
      return client_zell::CefDictToVariant(container->GetDictionary(key));
    case VTYPE_LIST:
      return client_zell::CefListToVariant(container->GetList(key));
    // Null tells the two callers to leave the entry out; they test for it before they dereference.
    default:
      return nullptr;
  }
}

// The page value of a variant, kinds tested in the order bool, integer, double, string, array, map; null for
// a callback or an empty variant.
CefRefPtr<CefValue> VariantToValue(const Variant& variant) {
  if (variant.isBool()) {
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetBool(variant.asBool());
    return value;
  }
  // CefValue has no 64-bit integer setter, so both integer kinds are left to helpers that build
  // the whole page value themselves.
  if (variant.isInt64())
    return utility::Int64ToPageValue(variant.asInt64());
  if (variant.isUint64())
    return utility::Uint64ToPageValue(variant.asUint64());
  CefRefPtr<CefValue> value = CefValue::Create();
  // Arrays and maps recurse through VariantToCefList and VariantToCefDict, which call back here
  // for each member. The kind is tested first, so those functions get only the container they
  // expect from this path.
  if (variant.isDouble())
    value->SetDouble(variant.asDouble());
  else if (variant.isString())
    value->SetString(CefString(variant.asConstString()));
  else if (variant.isArray())
    value->SetList(client_zell::VariantToCefList(variant));
  else if (variant.isMap())
    value->SetDictionary(client_zell::VariantToCefDict(variant));
  else
    return nullptr;
  return value;
}

}  // namespace

void writeDictToJson(rapidjson::PrettyWriter<rapidjson::StringBuffer>& writer,
                     CefRefPtr<CefDictionaryValue> dictionary) {
  CefDictionaryValue::KeyList keys;
  // Returns before StartObject, so when the keys of the outermost dictionary cannot be read,
  // convertDictToJson gives an empty text and not "{}". A dictionary that is merely empty still
  // gives an object.
  if (!dictionary->GetKeys(keys))
    return;
  writer.StartObject();
  for (const CefString& key : keys) {
    // The key is written only for a value that follows it.
    if (!IsJsonKind(dictionary->GetType(key)))
      continue;
    WriteString(writer, key);
    WriteEntry(writer, dictionary, key);
  }
  writer.EndObject();
}

void writeListToJson(rapidjson::PrettyWriter<rapidjson::StringBuffer>& writer, CefRefPtr<CefListValue> list) {
  writer.StartArray();
  // The result is ignored: an element of a kind JSON leaves out takes no place, and later ones
  // move up. A list of 1, null, 2 is written as an array of 1 and 2, so indexes in the text may
  // differ from the page's.
  for (size_t i = 0; i < list->GetSize(); ++i)
    WriteEntry(writer, list, i);
  writer.EndArray();
}

std::string convertDictToJson(CefRefPtr<CefDictionaryValue> dictionary) {
  // The 256 is only the starting capacity in bytes, as the buffer grows when needed; the null
  // selects RapidJSON's default allocator.
  rapidjson::StringBuffer buffer(nullptr, 256);
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writeDictToJson(writer, dictionary);
  // Copies the text out with its size, since the buffer and the memory behind GetString end with
  // this function.
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string convertListToJson(CefRefPtr<CefListValue> list) {
  rapidjson::StringBuffer buffer(nullptr, 256);
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writeListToJson(writer, list);
  return std::string(buffer.GetString(), buffer.GetSize());
}

void convertDictToJsonFile(const std::string& path, CefRefPtr<CefDictionaryValue> dictionary) {
  // The whole text is built before WriteFile opens the path, so the old file content stays in
  // place until the conversion has finished.
  WriteFile(path, convertDictToJson(dictionary));
}

void convertListToJsonFile(const std::string& path, CefRefPtr<CefListValue> list) {
  WriteFile(path, convertListToJson(list));
}

// Builds an independent tree of base values, sharing the recursion with CefListValueToList.
// Chromium's DictionaryValue setters take a path in which a dot separates levels: a page key "a.b"
// becomes member "b" of a dictionary "a", whereas the JSON writer keeps "a.b" as one key.
std::unique_ptr<base::DictionaryValue> CefDictValueToDict(CefRefPtr<CefDictionaryValue> dictionary) {
  auto result = std::make_unique<base::DictionaryValue>();
  CefDictionaryValue::KeyList keys;
  dictionary->GetKeys(keys);
  for (const CefString& key : keys) {
    const std::string path = key.ToString();
    switch (dictionary->GetType(key)) {
      case VTYPE_BOOL:
        result->SetBoolean(path, dictionary->GetBool(key));
        break;
      case VTYPE_INT:
        result->SetInteger(path, dictionary->GetInt(key));
        break;
      case VTYPE_DOUBLE:
        result->SetDouble(path, dictionary->GetDouble(key));
        break;
      case VTYPE_STRING:
        result->SetString(path, dictionary->GetString(key).ToString());
        break;
      case VTYPE_DICTIONARY:
        // The nested result is a unique_ptr handed straight over, so the parent owns the whole
        // subtree and the caller frees everything through the root.
        result->SetDictionary(path, CefDictValueToDict(dictionary->GetDictionary(key)));
        break;
      case VTYPE_LIST:
        result->SetList(path, CefListValueToList(dictionary->GetList(key)));
        break;
      // Null, binary and invalid entries are dropped together with their key.
      default:
        break;
    }
  }
  return result;
}

// Elements are appended and not set by index, so a skipped kind closes the gap: true, null, 5
// becomes a list of two with 5 at index 1.
std::unique_ptr<base::ListValue> CefListValueToList(CefRefPtr<CefListValue> list) {
  auto result = std::make_unique<base::ListValue>();
  for (size_t i = 0; i < list->GetSize(); ++i) {
    switch (list->GetType(i)) {
      case VTYPE_BOOL:
        result->AppendBoolean(list->GetBool(i));
        break;
      case VTYPE_INT:
        result->AppendInteger(list->GetInt(i));
        break;
      case VTYPE_DOUBLE:
        result->AppendDouble(list->GetDouble(i));
        break;
      case VTYPE_STRING:
        result->AppendString(list->GetString(i).ToString());
        break;
      case VTYPE_DICTIONARY:
        result->Append(CefDictValueToDict(list->GetDictionary(i)));
        break;
      case VTYPE_LIST:
        result->Append(CefListValueToList(list->GetList(i)));
        break;
      default:
        break;
    }
  }
  return result;
}

namespace client_zell {

VariantPtr CefDictToVariant(CefRefPtr<CefDictionaryValue> dictionary) {
  auto result = std::make_shared<Variant>(Variant::Map());
  CefDictionaryValue::KeyList keys;
  // The caller still gets a variant holding an empty map, never a null pointer, so
  // CefDictToVariant's result can be dereferenced without a test.
  if (!dictionary->GetKeys(keys))
    return result;
  for (const CefString& key : keys) {
    // Keys are cut at their first NUL when stored, so two page keys that differ only after a NUL
    // fall on the same map entry, and the one later in the key list wins.
    VariantPtr value = EntryToVariant(dictionary, key);
    if (value)
      (*result)[UpToNul(key.ToString())] = *value;
  }
  return result;
}

VariantPtr CefListToVariant(CefRefPtr<CefListValue> list) {
  auto result = std::make_shared<Variant>(Variant::Array());
  for (size_t i = 0; i < list->GetSize(); ++i) {
    // Kept elements are pushed one after another, so positions are not preserved when a kind is
    // dropped: 1, null, 2 gives an array whose index 1 holds 2.
    VariantPtr value = EntryToVariant(list, i);
    if (value)
      result->asArray().push_back(*value);
  }
  return result;
}

CefRefPtr<CefDictionaryValue> VariantToCefDict(const Variant& variant) {
  CefRefPtr<CefDictionaryValue> result = CefDictionaryValue::Create();
  // The variant must hold a map; VariantToValue checks isMap() before it calls here. Members with
  // no page value, such as callbacks, are left out with their key.
  for (const auto& [key, member] : variant.asConstMap()) {
    CefRefPtr<CefValue> value = VariantToValue(member);
    if (value)
      result->SetValue(UpToNul(key), value);
  }
  return result;
}

CefRefPtr<CefListValue> VariantToCefList(const Variant& variant) {
  CefRefPtr<CefListValue> result = CefListValue::Create();
  const Variant::Array& elements = variant.asConstArray();
  // The source index is used for storing, unlike in CefListToVariant, so positions survive a
  // dropped element: for 1, callback, 2 the value 2 is still set at index 2. Dropped elements at
  // the end leave the list shorter.
  for (size_t i = 0; i < elements.size(); ++i) {
    CefRefPtr<CefValue> value = VariantToValue(elements[i]);
    if (value)
      result->SetValue(i, value);
  }
  return result;
}

}  // namespace client_zell
