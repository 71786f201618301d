/*
 * Builds a link from a localised template, reading the text and the gateway afresh at each call.
 */
#include "vonmir_ui/ui/policy_links.h"

#include "biz/application/general_config.h"
#include "vonmir_ui/ui_base/localized.h"

namespace client_zell {

QString PolicyLink(const std::string& key) {
  QString link = Localized(key);
  return link.replace("{{gateway}}", QString::fromStdString(biz::GeneralConfig::Instance().gateway()));
}

}  // namespace client_zell
