#include "vonmir_ui/ui/toolkit_resources.h"

#include <QtGlobal>

// Qt's macro must be used outside any namespace.
static void InitVonmirUiResources() {
  Q_INIT_RESOURCE(vonmir_ui);
}

namespace client_zell {

void EnsureToolkitResources() {
  static const bool registered = (InitVonmirUiResources(), true);
  (void)registered;
}

}  // namespace client_zell
