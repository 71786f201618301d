#include "vonmir_ui/ui/policy_links.h"

#include "biz/application/general_config.h"
#include "biz/biz_others/i18n_manager.h"

namespace client_zell {

QString PolicyLink(const std::string& key) {
  QString link = QString::fromStdString(biz::I18NManager::Instance().GetLocalizedString(key));
  return link.replace("{{gateway}}", QString::fromStdString(biz::GeneralConfig::Instance().gateway()));
}

}  // namespace client_zell
