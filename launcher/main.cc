/*
 * Traces the start first, so failed loads are traced too.
 */
#include "launcher/launcher_log.h"
#include "launcher/vonmirgov_app.h"

int main(int argc, char** argv) {
  LogStartTrace(argc, argv);
  VonmirGovApp app;
  return app.RunMain(argc, argv);
}
