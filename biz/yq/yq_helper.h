// The usage-tracking SDK's property text.
#ifndef BIZ_YQ_YQ_HELPER_H_
#define BIZ_YQ_YQ_HELPER_H_

#include <map>
#include <string>

namespace YQ {

class Helper {
 public:
  // Appends "key*F*value#L#" for each entry in key order. Nothing is escaped: the SDK's format has no
  // escape, so separators inside a value reach it as they are.
  static void YQ_Serializable(std::string& out, const std::map<std::string, std::string>& properties);
};

}  // namespace YQ

#endif  // BIZ_YQ_YQ_HELPER_H_
