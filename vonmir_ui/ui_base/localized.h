// The screens' texts: a localisation key's text in the UI language, and UTF-8 text (from the table, a page or a
// peer) as a QString. Any thread.
#ifndef VONMIR_UI_UI_BASE_LOCALIZED_H_
#define VONMIR_UI_UI_BASE_LOCALIZED_H_

#include <QString>

#include <string>

#include "biz/biz_others/i18n_manager.h"

namespace client_zell {

// Every byte counts: a NUL inside the text stays.
inline QString Qt8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// A key without a text shows itself (see I18NManager::GetLocalizedString).
inline QString Localized(const std::string& key) {
  return Qt8(biz::I18NManager::Instance().GetLocalizedString(key));
}

}  // namespace client_zell

#endif  // VONMIR_UI_UI_BASE_LOCALIZED_H_
