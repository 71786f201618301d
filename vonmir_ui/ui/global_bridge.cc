/*
 * Creates the single hub on the first Instance() call, seeding its activation flag from Qt's
 * application state.
 */
#include "vonmir_ui/ui/global_bridge.h"

#include <QGuiApplication>

namespace client_zell {

GlobalBridge* GlobalBridge::Instance() {
  static GlobalBridge bridge;
  return &bridge;
}

GlobalBridge::GlobalBridge() : is_app_actived_(QGuiApplication::applicationState() == Qt::ApplicationActive) {}

}  // namespace client_zell
