/*
 * Turns a value tree into JSON text by walking it recursively. Write starts BuildJSONString at
 * depth 0, which appends to one shared string and calls itself for the children of objects and
 * lists. String values and member names both go through AppendEscapedString. A failure travels
 * straight up to Write, which throws away the partial text.
 */
#include "base/json/json_writer.h"

#include "base/strings/string_number_conversions.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/values.h"

namespace base {
namespace {

void AppendEscapedString(const std::string& text, std::string* out) {
  out->push_back('"');
  // Through UTF-32 so that invalid bytes become U+FFFD and U+2028/2029 can be seen.
  std::wstring wide = UTF8ToWide(text);
  // wchar_t has 32 bits on Linux, so each c is a whole code point and can be converted back to
  // UTF-8 by itself.
  for (wchar_t c : wide) {
    switch (c) {
      case '\b':
        out->append("\\b");
        break;
      case '\f':
        out->append("\\f");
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
      case '\\':
        out->append("\\\\");
        break;
      case '"':
        out->append("\\\"");
        break;
      // Keeps "</script>" inert when the text lands in a page.
      case '<':
        out->append("\\u003C");
        break;
      // Line breaks to JavaScript, though not to JSON.
      case 0x2028:
        out->append("\\u2028");
        break;
      case 0x2029:
        out->append("\\u2029");
        break;
      default:
        if (c < 0x20 || c == 0x7F)
          StringAppendF(out, "\\u%04X", static_cast<unsigned>(c));
        else
          out->append(WideToUTF8(std::wstring_view(&c, 1)));
    }
  }
  out->push_back('"');
}

// Appends `node` to `out`; `depth` is the number of containers already open around it. After
// false, `out` holds unfinished text that the caller must discard.
bool BuildJSONString(const Value& node, int depth, std::string* out) {
  switch (node.type()) {
    case Value::Type::NONE:
      out->append("null");
      return true;
    case Value::Type::BOOLEAN: {
      bool value = false;
      node.GetAsBoolean(&value);
      out->append(value ? "true" : "false");
      return true;
    }
    case Value::Type::INTEGER: {
      int value = 0;
      node.GetAsInteger(&value);
      out->append(NumberToString(value));
      return true;
    }
    case Value::Type::DOUBLE: {
      double value = 0;
      node.GetAsDouble(&value);
      // A whole number printed without '.' or 'e', such as "5", would be read back as an integer,
      // so it becomes "5.0". Text with an exponent is left alone, because ".0" after it would not
      // be valid JSON.
      std::string real = NumberToString(value);
      // Keep it a double when read back.
      if (real.find_first_of(".e") == std::string::npos)
        real.append(".0");
      out->append(real);
      return true;
    }
    case Value::Type::STRING: {
      std::string value;
      node.GetAsString(&value);
      AppendEscapedString(value, out);
      return true;
    }
    case Value::Type::DICTIONARY: {
      // The outermost container has depth 0, so 200 nested ones pass and the next fails. Lists
      // make the same check, which also bounds the recursion. JSONReader's default limit is equal,
      // so nesting it accepts can be written again.
      if (depth >= JSONWriter::kMaxDepth)
        return false;
      const DictionaryValue* dict = nullptr;
      node.GetAsDictionary(&dict);
      out->push_back('{');
      bool first = true;
      for (DictionaryValue::Iterator it(*dict); !it.IsAtEnd(); it.Advance()) {
        // The comma goes before each member except the first, so none trails and an empty object
        // gives "{}".
        if (!first)
          out->push_back(',');
        first = false;
        AppendEscapedString(it.key(), out);
        out->push_back(':');
        if (!BuildJSONString(it.value(), depth + 1, out))
          return false;
      }
      out->push_back('}');
      return true;
    }
    case Value::Type::LIST: {
      if (depth >= JSONWriter::kMaxDepth)
        return false;
      const ListValue* list = nullptr;
      node.GetAsList(&list);
      out->push_back('[');
      bool first = true;
      for (const auto& item : *list) {
        if (!first)
          out->push_back(',');
        first = false;
        if (!BuildJSONString(*item, depth + 1, out))
          return false;
      }
      out->push_back(']');
      return true;
    }
  }
  // Each case above returns, so this is reached only for a type that has no case.
  return false;
}

}  // namespace

bool JSONWriter::Write(const Value& node, std::string* json) {
  // BuildJSONString only appends, so the caller's old text must go first.
  json->clear();
  if (BuildJSONString(node, 0, json))
    return true;
  json->clear();
  return false;
}

}  // namespace base
