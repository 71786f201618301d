#ifndef BIZ_CONTACT_BASE_OBJECT_H_
#define BIZ_CONTACT_BASE_OBJECT_H_

#include <map>
#include <string>

namespace biz {

// Root of the profile objects, so that any of them can be deleted through a base pointer.
class BaseObject {
 public:
  virtual ~BaseObject() = default;

  // One compact JSON object of the pairs as strings; a dotted key "a.b" makes member "b" inside object "a".
  std::string ToJson(const std::map<std::string, std::string>& values) const;
  // The top-level members whose value is a non-empty string under a non-empty key; an empty map for text
  // that is not a JSON object.
  std::map<std::string, std::string> FromJson(const std::string& json) const;
};

}  // namespace biz

#endif  // BIZ_CONTACT_BASE_OBJECT_H_
