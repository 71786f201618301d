/*
 * Decodes a percent-encoded form, rebuilds the text a client should have signed and computes its
 * HMAC for comparison. DecodeStrictForm fills a Form, CanonicalPayload puts it in a fixed order,
 * SignedText adds the request details, and ExpectedSignature turns the result into Base64 for
 * SignaturesEqual. The functions keep no state between calls. Hex, random and timestamp helpers
 * stand beside that path.
 */
#include "tools/gateway/gateway_signature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <ctime>

namespace gateway {

namespace {

bool Unreserved(unsigned char c) {
  return isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// The character test comes first because PercentDecode keeps unescaped characters as they are.
// "a%20b" gives "a b", while "a+b" and a raw space fail.
bool StrictDecode(const std::string& in, std::string& out) {
  for (unsigned char c : in) {
    if (c != '%' && !Unreserved(c))
      return false;
  }
  return PercentDecode(in, out);
}

bool AllDigits(const std::string& text, size_t from, size_t count) {
  // The bounds test keeps the loop below from reading past the end of the text.
  if (from + count > text.size())
    return false;
  for (size_t i = from; i < from + count; ++i)
    if (!isdigit(static_cast<unsigned char>(text[i])))
      return false;
  return true;
}

}  // namespace

bool PercentDecode(const std::string& encoded, std::string& decoded) {
  decoded.clear();
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      decoded += encoded[i];
      continue;
    }
    // Both hex digits must exist: "%41" passes and gives 4 * 16 + 1 = 65, "A", while "%4" fails.
    // On failure `decoded` keeps what came before the broken escape.
    if (i + 2 >= encoded.size())
      return false;
    const int high = HexValue(encoded[i + 1]);
    const int low = HexValue(encoded[i + 2]);
    if (high < 0 || low < 0)
      return false;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

bool DecodeStrictForm(const std::string& encoded, Form& form, std::string& error) {
  form.clear();
  size_t start = 0;
  // <= allows one more pass when `start` equals the size, which handles empty input and a trailing
  // "&"; after a last item without one, `start` is size + 1 and the loop ends.
  while (start <= encoded.size()) {
    size_t end = encoded.find('&', start);
    if (end == std::string::npos)
      end = encoded.size();
    const std::string item = encoded.substr(start, end - start);
    start = end + 1;
    if (item.empty()) {
      // An empty item at the very end is accepted, so "" gives an empty form and "a=1&" one field;
      // "a=1&&b=2" fails.
      if (end == encoded.size())
        break;
      error = "empty form item";
      return false;
    }
    // The first "=" splits the item. A second one lands in the value, where StrictDecode refuses
    // it, so "a=b=c" fails.
    const size_t eq = item.find('=');
    if (eq == std::string::npos) {
      error = "form item without '=': " + item;
      return false;
    }
    std::string name;
    std::string value;
    if (!StrictDecode(item.substr(0, eq), name) || !StrictDecode(item.substr(eq + 1), value)) {
      error = "form item not percent-encoded: " + item;
      return false;
    }
    form[name].push_back(value);
  }
  return true;
}

std::string CanonicalPayload(const Form& form) {
  std::string payload;
  for (const auto& field : form) {
    // Sorting a copy leaves the form's values in the order sent. For "b=2&a=y&a=x" the payload is
    // "a=x&a=y&b=2".
    std::vector<std::string> values = field.second;
    std::sort(values.begin(), values.end());
    for (const std::string& value : values) {
      if (!payload.empty())
        payload += '&';
      payload += field.first + "=" + value;
    }
  }
  return payload;
}

std::string SignedText(const std::string& method, const std::string& timestamp, const std::string& nonce,
                       const std::string& path, const std::string& payload) {
  return method + "\n" + timestamp + "\n" + nonce + "\n" + path + "\n" + payload;
}

std::string ExpectedSignature(const std::string& secret, const std::string& text) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_size = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &mac_size))
    return std::string();
  // Base64 turns 3 bytes into 4 characters, rounded up, and EVP_EncodeBlock adds a terminating
  // zero, hence the + 1. The 32-byte SHA-256 code gives 44 characters.
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int size = EVP_EncodeBlock(encoded, mac, static_cast<int>(mac_size));
  return std::string(reinterpret_cast<char*>(encoded), size);
}

bool SignaturesEqual(const std::string& a, const std::string& b) {
  // Sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both strings.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  size_t filled = 0;
  while (filled < bytes) {
    // getrandom() may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from the bytes already filled.
    const ssize_t got = getrandom(&raw[filled], bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return std::string();
    }
    filled += static_cast<size_t>(got);
  }
  return Hex(raw);
}

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // The unsigned type keeps the table index from going negative for bytes from 0x80 up. Byte 0x3f
  // gives "3f".
  for (unsigned char c : bytes) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return hex;
}

bool ParseGatewayTimestamp(const std::string& text, long long& seconds) {
  // 2024-01-02T03:04:05.678+00:00
  if (text.size() != 29)
    return false;
  // The fixed length makes these positions valid, and the digit tests ensure that stoi below
  // cannot throw. Milliseconds must be present but do not reach the result.
  if (!AllDigits(text, 0, 4) || text[4] != '-' || !AllDigits(text, 5, 2) || text[7] != '-' || !AllDigits(text, 8, 2) ||
      text[10] != 'T' || !AllDigits(text, 11, 2) || text[13] != ':' || !AllDigits(text, 14, 2) || text[16] != ':' ||
      !AllDigits(text, 17, 2) || text[19] != '.' || !AllDigits(text, 20, 3) || text.compare(23, 6, "+00:00") != 0)
    return false;
  struct tm parts = {};
  parts.tm_year = std::stoi(text.substr(0, 4)) - 1900;
  parts.tm_mon = std::stoi(text.substr(5, 2)) - 1;
  parts.tm_mday = std::stoi(text.substr(8, 2));
  parts.tm_hour = std::stoi(text.substr(11, 2));
  parts.tm_min = std::stoi(text.substr(14, 2));
  parts.tm_sec = std::stoi(text.substr(17, 2));
  // Second 60 leaves room for a leap second, which timegm() carries into the next minute.
  if (parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 || parts.tm_min > 59 ||
      parts.tm_sec > 60)
    return false;
  // timegm() reads the fields as UTC, matching the required +00:00; mktime() would apply the
  // machine's time zone.
  seconds = static_cast<long long>(timegm(&parts));
  return true;
}

}  // namespace gateway
