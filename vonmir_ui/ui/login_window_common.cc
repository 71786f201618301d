#include "vonmir_ui/ui/login_window_common.h"

#include <memory>
#include <utility>

#include <QtGlobal>

#include "biz/biz_others/i18n_manager.h"
#include "vonmir_ui/ui/toolkit_resources.h"

// Qt's macro must be used outside any namespace.
static void InitLoginWindowResources() {
  Q_INIT_RESOURCE(login_window);
}

namespace client_zell {

const char kLoginWindowPath[] = "LoginView";

namespace login_window {

void SwitchTo(Variant::Map record) {
  if (View* window = View::getViewFromPath(kLoginWindowPath))
    window->notify(login_view::kViewEventSwitchView, std::make_shared<Variant>(std::move(record)));
}

void SwitchTo(int64_t target) {
  SwitchTo(Variant::Map{{"target", Variant(static_cast<long>(target))}});
}

void NotifyWindow(int event) {
  if (View* window = View::getViewFromPath(kLoginWindowPath))
    window->notify(event, nullptr);
}

std::string ReadString(const VariantPtr& record, const std::string& key, const std::string& fallback) {
  if (!record || !record->isMap() || !record->has(key) || !record->at(key).isString())
    return fallback;
  return record->at(key).asConstString();
}

bool ReadBool(const VariantPtr& record, const std::string& key, bool fallback) {
  if (!record || !record->isMap() || !record->has(key) || !record->at(key).isBool())
    return fallback;
  return record->at(key).asBool();
}

bool ReadInt64(const VariantPtr& record, const std::string& key, int64_t* value) {
  if (!record || !record->isMap() || !record->has(key))
    return false;
  const Variant& member = record->at(key);
  if (member.isInt64()) {
    *value = member.asInt64();
    return true;
  }
  if (member.isUint64()) {
    *value = static_cast<int64_t>(member.asUint64());
    return true;
  }
  return false;
}

QString Text(const std::string& key) {
  return QString::fromStdString(biz::I18NManager::Instance().GetLocalizedString(key));
}

void EnsureResources() {
  EnsureToolkitResources();
  static const bool registered = (InitLoginWindowResources(), true);
  (void)registered;
}

}  // namespace login_window
}  // namespace client_zell
