/*
 * Writes a value tree as compact, JSON-like text for tests. AppendValue picks the form by type and
 * recurses through the list and dictionary writers, all appending to one string. Where JSON has no
 * form, the output departs from it: missing or invalid values print as undefined, non-finite
 * doubles by name, and binary data as an object holding hex digits.
 */
#include "platform/cef/testing/cef_value_json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace cef_testing {
namespace {

void AppendString(const std::string& text, std::string* out) {
  out->push_back('"');
  // Bytes are read as unsigned so that UTF-8 bytes from 0x80 up pass through unchanged. As signed
  // values they would be below 0x20 and be escaped.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out->append("\\\"");
        break;
      case '\\':
        out->append("\\\\");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '\t':
        out->append("\\t");
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out->append(escaped);
        } else {
          out->push_back(static_cast<char>(c));
        }
    }
  }
  out->push_back('"');
}

void AppendDouble(double value, std::string* out) {
  // Non-finite values must leave early, or the suffix step below would turn them into text such as
  // "nan.0".
  if (std::isnan(value)) {
    out->append("NaN");
    return;
  }
  if (std::isinf(value)) {
    out->append(value < 0 ? "-Infinity" : "Infinity");
    return;
  }
  char buffer[64];
  // Gives the shortest digits that read back as the same double, whatever the locale.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // Keeps doubles distinct from ints: 3.0 comes out as "3" and gets ".0", while "1e+30" already
  // shows its type.
  if (text.find_first_of(".eE") == std::string::npos)
    text += ".0";
  out->append(text);
}

// Declared ahead because values and containers call each other.
void AppendDictionary(const CefDictionaryValue& dict, std::string* out);
void AppendList(const CefListValue& list, std::string* out);

void AppendValue(const CefValue* value, std::string* out) {
  if (!value) {
    out->append("undefined");
    return;
  }
  switch (value->GetType()) {
    case VTYPE_INVALID:
      out->append("undefined");
      break;
    case VTYPE_NULL:
      out->append("null");
      break;
    case VTYPE_BOOL:
      out->append(value->GetBool() ? "true" : "false");
      break;
    case VTYPE_INT:
      out->append(std::to_string(value->GetInt()));
      break;
    case VTYPE_DOUBLE:
      AppendDouble(value->GetDouble(), out);
      break;
    case VTYPE_STRING:
      AppendString(value->GetString().ToString(), out);
      break;
    case VTYPE_BINARY: {
      CefRefPtr<CefBinaryValue> binary = value->GetBinary();
      std::string bytes(binary->GetSize(), '\0');
      binary->GetData(&bytes[0], bytes.size(), 0);
      out->append("{\"$binary\":\"");
      static const char kHex[] = "0123456789abcdef";
      // Each byte becomes two digits, high half first, so 0x2F prints as 2f.
      for (unsigned char c : bytes) {
        out->push_back(kHex[c >> 4]);
        out->push_back(kHex[c & 0xF]);
      }
      out->append("\"}");
      break;
    }
    case VTYPE_DICTIONARY:
      AppendDictionary(*value->GetDictionary(), out);
      break;
    case VTYPE_LIST:
      AppendList(*value->GetList(), out);
      break;
  }
}

void AppendDictionary(const CefDictionaryValue& dict, std::string* out) {
  CefDictionaryValue::KeyList keys;
  // Members appear in the order GetKeys returns them; no sorting is done here.
  dict.GetKeys(keys);
  out->push_back('{');
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i)
      out->push_back(',');
    AppendString(keys[i].ToString(), out);
    out->push_back(':');
    // The key is looked up again for its value, and a null result prints as undefined.
    AppendValue(dict.GetValue(keys[i]).get(), out);
  }
  out->push_back('}');
}

void AppendList(const CefListValue& list, std::string* out) {
  out->push_back('[');
  for (size_t i = 0; i < list.GetSize(); ++i) {
    if (i)
      out->push_back(',');
    AppendValue(list.GetValue(i).get(), out);
  }
  out->push_back(']');
}

}  // namespace

std::string ToJson(CefRefPtr<CefValue> value) {
  std::string out;
  AppendValue(value.get(), &out);
  return out;
}

std::string ToJson(CefRefPtr<CefDictionaryValue> value) {
  std::string out;
  // The writer takes a reference, so null has to be handled before it is called. The CefValue
  // overload leaves that check to AppendValue.
  if (value)
    AppendDictionary(*value, &out);
  else
    out = "undefined";
  return out;
}

std::string ToJson(CefRefPtr<CefListValue> value) {
  std::string out;
  if (value)
    AppendList(*value, &out);
  else
    out = "undefined";
  return out;
}

}  // namespace cef_testing
