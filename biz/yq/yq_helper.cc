/*
 * Builds the text by appending, so whatever the caller's string already holds stays in front.
 */
#include "biz/yq/yq_helper.h"

namespace YQ {

void Helper::YQ_Serializable(std::string& out, const std::map<std::string, std::string>& properties) {
  for (const auto& entry : properties) {
    out += entry.first;
    out += "*F*";
    out += entry.second;
    out += "#L#";
  }
}

}  // namespace YQ
