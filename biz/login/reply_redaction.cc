#include "biz/login/reply_redaction.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "base/strings/string_util.h"

namespace biz {

namespace {

const char kMask[] = "***";

bool IsJsonSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t SkipSpace(const std::string& text, size_t pos) {
  while (pos < text.size() && IsJsonSpace(text[pos]))
    ++pos;
  return pos;
}

// `pos` is just past an opening quote; returns the position of the closing quote, or the end of the text
// when the string is cut short.
size_t StringEnd(const std::string& text, size_t pos) {
  while (pos < text.size() && text[pos] != '"')
    pos += text[pos] == '\\' ? 2 : 1;
  return pos < text.size() ? pos : text.size();
}

// The name as a JSON reader sees it, so that "access_toke\u006e" is a token name too. Only its ASCII
// matters to the test below: any other character decodes to a byte that matches no ASCII letter.
std::string DecodedName(const std::string& raw) {
  std::string name;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      name += raw[i];
      continue;
    }
    const char escaped = raw[++i];
    if (escaped != 'u') {
      static const char kControls[] = "b\bf\fn\nr\rt\t";
      const char* control = escaped ? strchr(kControls, escaped) : nullptr;
      name += control && (control - kControls) % 2 == 0 ? control[1] : escaped;
      continue;
    }
    size_t digits = 0;
    while (digits < 4 && i + 1 + digits < raw.size() && isxdigit(static_cast<unsigned char>(raw[i + 1 + digits])))
      ++digits;
    const long code = digits == 4 ? strtol(raw.substr(i + 1, 4).c_str(), nullptr, 16) : 0x80;
    i += digits;
    name += code < 0x80 ? static_cast<char>(code) : '\x80';
  }
  return name;
}

bool IsSecretName(const std::string& raw) {
  const std::string name = DecodedName(raw);
  return base::EndsWith(name, "token", base::CompareCase::INSENSITIVE_ASCII) ||
         base::EndsWith(name, "ticket", base::CompareCase::INSENSITIVE_ASCII);
}

}  // namespace

std::string RedactTokenFields(const std::string& body) {
  std::string out;
  out.reserve(body.size());
  size_t pos = 0;
  while (pos < body.size()) {
    if (body[pos] != '"') {
      out += body[pos++];
      continue;
    }
    const size_t end = StringEnd(body, pos + 1);
    const std::string name = body.substr(pos + 1, end - pos - 1);
    out.append(body, pos, end + 1 - pos);
    pos = end + 1;
    const size_t colon = SkipSpace(body, pos);
    if (colon >= body.size() || body[colon] != ':' || !IsSecretName(name))
      continue;
    const size_t value = SkipSpace(body, colon + 1);
    out.append(body, pos, value - pos);
    pos = value;
    if (pos >= body.size() || body[pos] == '{' || body[pos] == '[')
      continue;
    if (body[pos] == '"') {
      pos = StringEnd(body, pos + 1) + 1;
      out += '"';
      out += kMask;
      out += '"';
    } else {
      while (pos < body.size() && body[pos] != ',' && body[pos] != '}' && body[pos] != ']' && !IsJsonSpace(body[pos]))
        ++pos;
      out += kMask;
    }
  }
  return out;
}

}  // namespace biz
