#include "base/json/json_reader.h"

#include <climits>
#include <string>
#include <vector>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "base/values.h"

namespace base {
namespace {

// Builds the value tree from the reader's events. Containers are attached to their parent when they open,
// so the stack holds plain pointers into the tree.
class ValueBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueBuilder> {
 public:
  explicit ValueBuilder(int max_depth) : max_depth_(max_depth) {}

  bool Null() { return Add(std::make_unique<Value>()) != nullptr; }
  bool Bool(bool b) { return Add(std::make_unique<Value>(b)) != nullptr; }
  bool Int(int i) { return Add(std::make_unique<Value>(i)) != nullptr; }
  bool Uint(unsigned u) {
    if (u <= static_cast<unsigned>(INT_MAX))
      return Add(std::make_unique<Value>(static_cast<int>(u))) != nullptr;
    return Add(std::make_unique<Value>(static_cast<double>(u))) != nullptr;
  }
  bool Int64(int64_t i) { return Add(std::make_unique<Value>(static_cast<double>(i))) != nullptr; }
  bool Uint64(uint64_t u) { return Add(std::make_unique<Value>(static_cast<double>(u))) != nullptr; }
  bool Double(double d) { return Add(std::make_unique<Value>(d)) != nullptr; }
  bool String(const char* str, rapidjson::SizeType length, bool) {
    return Add(std::make_unique<Value>(std::string(str, length))) != nullptr;
  }
  bool Key(const char* str, rapidjson::SizeType length, bool) {
    key_.assign(str, length);
    return true;
  }
  bool StartObject() { return Open(std::make_unique<DictionaryValue>()); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(std::make_unique<ListValue>()); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  std::unique_ptr<Value> TakeRoot() { return std::move(root_); }

 private:
  Value* Add(std::unique_ptr<Value> value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return root_.get();
    }
    Value* parent = open_.back();
    DictionaryValue* dict = nullptr;
    if (parent->GetAsDictionary(&dict))
      return dict->SetWithoutPathExpansion(key_, std::move(value));
    ListValue* list = nullptr;
    parent->GetAsList(&list);
    list->Append(std::move(value));
    Value* added = nullptr;
    list->Get(list->GetSize() - 1, &added);
    return added;
  }

  bool Open(std::unique_ptr<Value> container) {
    if (static_cast<int>(open_.size()) >= max_depth_)
      return false;
    open_.push_back(Add(std::move(container)));
    return true;
  }

  bool Close() {
    open_.pop_back();
    return true;
  }

  const int max_depth_;
  std::unique_ptr<Value> root_;
  std::vector<Value*> open_;
  std::string key_;
};

}  // namespace

std::unique_ptr<Value> JSONReader::Read(StringPiece json, int options, int max_depth) {
  // A raw NUL is never valid JSON, and the reader would take it for the end of the text.
  if (json.find('\0') != StringPiece::npos)
    return nullptr;
  static const char kUtf8Bom[] = "\xEF\xBB\xBF";
  if (json.substr(0, 3) == kUtf8Bom)
    json.remove_prefix(3);

  ValueBuilder builder(max_depth);
  rapidjson::MemoryStream stream(json.data(), json.size());
  rapidjson::Reader reader;
  // Iterative, so that deep input cannot exhaust the stack whatever max_depth is.
  constexpr unsigned kFlags =
      rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag;
  if (reader.Parse<kFlags>(stream, builder).IsError())
    return nullptr;
  return builder.TakeRoot();
}

}  // namespace base
