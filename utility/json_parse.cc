/*
 * Parses a text into a RapidJSON document under a nesting cap and tells malformed text from text
 * nested too deep. The reader sends its events to a handler that counts open containers and
 * forwards them to the document, which builds the tree as they arrive.
 */
#include "utility/json_parse.h"

#include "rapidjson/encodedstream.h"
#include "rapidjson/memorystream.h"
#include "rapidjson/reader.h"

namespace utility {

namespace {

// Hands every event on to the document, and stops the reader at the first container past the cap.
class DepthLimitedHandler {
 public:
  explicit DepthLimitedHandler(rapidjson::Document& document) : document_(document) {}

  bool Null() { return document_.Null(); }
  bool Bool(bool b) { return document_.Bool(b); }
  bool Int(int i) { return document_.Int(i); }
  bool Uint(unsigned u) { return document_.Uint(u); }
  bool Int64(int64_t i) { return document_.Int64(i); }
  bool Uint64(uint64_t u) { return document_.Uint64(u); }
  bool Double(double d) { return document_.Double(d); }
  bool RawNumber(const char* str, rapidjson::SizeType length, bool copy) {
    return document_.RawNumber(str, length, copy);
  }
  bool String(const char* str, rapidjson::SizeType length, bool copy) { return document_.String(str, length, copy); }
  bool Key(const char* str, rapidjson::SizeType length, bool copy) { return document_.Key(str, length, copy); }
  bool StartObject() { return Open() && document_.StartObject(); }
  // Each end event undoes the count its start event made in Open, so siblings do not add up.
  bool EndObject(rapidjson::SizeType count) {
    --depth_;
    return document_.EndObject(count);
  }
  bool StartArray() { return Open() && document_.StartArray(); }
  bool EndArray(rapidjson::SizeType count) {
    --depth_;
    return document_.EndArray(count);
  }

  bool too_deep() const { return too_deep_; }

 private:
  bool Open() {
    // Exactly kMaxJsonDepth containers may be open at once; the next one is refused, and returning
    // false ends the parse.
    if (depth_ >= kMaxJsonDepth) {
      too_deep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }

  rapidjson::Document& document_;
  int depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

JsonParseResult ParseJson(const std::string& text, rapidjson::Document& document) {
  // Populate takes over a tree only when generate returns true, so after a failure the document
  // stays null.
  document.SetNull();
  JsonParseResult result = JsonParseResult::kOk;
  auto generate = [&text, &result](rapidjson::Document& target) {
    DepthLimitedHandler handler(target);
    rapidjson::MemoryStream memory(text.data(), text.size());
    // This stream skips a leading UTF-8 byte order mark.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    rapidjson::Reader reader;
    // Iterative parsing keeps nesting off the call stack.
    if (!reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler).IsError())
      return true;
    // RapidJSON reports a handler's refusal as a parse error too; only the flag tells the two
    // apart.
    result = handler.too_deep() ? JsonParseResult::kTooDeep : JsonParseResult::kNotJson;
    return false;
  };
  document.Populate(generate);
  return result;
}

const char* JsonParseResultText(JsonParseResult result) {
  switch (result) {
    case JsonParseResult::kOk:
      return "JSON read";
    case JsonParseResult::kNotJson:
      return "not JSON";
    case JsonParseResult::kTooDeep:
      return "JSON nested too deep";
  }
  return "";
}

}  // namespace utility
