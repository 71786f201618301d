// The gateway's own reading of a signed request: it decodes the form as sent and recomputes the signature
// from scratch, sharing no code with the client.
#ifndef TOOLS_GATEWAY_GATEWAY_SIGNATURE_H_
#define TOOLS_GATEWAY_GATEWAY_SIGNATURE_H_

#include <map>
#include <string>
#include <vector>

namespace gateway {

using Form = std::map<std::string, std::vector<std::string>>;

// Decodes "%XX" escapes and keeps every other character; false on a broken escape.
bool PercentDecode(const std::string& encoded, std::string& decoded);

// Decodes an `a=1&b=x%20y` form. Every name and value must be fully percent-encoded (only letters, digits,
// "-", ".", "_", "~" and "%XX" escapes); anything else fails, as the gateway refuses loosely encoded forms.
bool DecodeStrictForm(const std::string& encoded, Form& form, std::string& error);

// Names in byte order, repeated values sorted, pairs joined by "&", nothing escaped.
std::string CanonicalPayload(const Form& form);

// method "\n" timestamp "\n" nonce "\n" path "\n" payload, without a final line feed.
std::string SignedText(const std::string& method, const std::string& timestamp, const std::string& nonce,
                       const std::string& path, const std::string& payload);

// Standard Base64 of HMAC-SHA256(secret, text).
std::string ExpectedSignature(const std::string& secret, const std::string& text);

// Constant-time comparison of two signatures.
bool SignaturesEqual(const std::string& a, const std::string& b);

// Lower-case hex of `bytes`.
std::string Hex(const std::string& bytes);
// `bytes` bytes from the system's random source as lower-case hex; empty only when the source fails.
std::string RandomHex(size_t bytes);

// "YYYY-MM-DDTHH:MM:SS.mmm+00:00"; on success `seconds` holds the time since the epoch.
bool ParseGatewayTimestamp(const std::string& text, long long& seconds);

}  // namespace gateway

#endif  // TOOLS_GATEWAY_GATEWAY_SIGNATURE_H_
