#include "biz/login/reply_redaction.h"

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

bool IsSecretName(const std::string& name) {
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
