#include <string>
#include <vector>

#include <QApplication>

#include "biz/application/app_context.h"
#include "biz/pvnet/http_manager.h"
#include "vonmirgov_exe/updater/update_config.h"
#include "vonmirgov_exe/updater/update_dialog.h"
#include "vonmirgov_exe/updater/updater_startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Taken from the argument vector as the client passed it, so a value keeps its blanks.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.push_back(argv[i]);
  const std::string log_dir = client_updater::LogDirFromArguments(args);

  biz::AppContext::Instance().set_locale("zh_CN");
  // The dialog opens whatever these find: it shows the keys themselves without a localisation table.
  client_updater::InitAppPaths();
  client_updater::InitLogging(log_dir);
  client_updater::InitI18N();

  auto* dialog = new client_updater::UpdateDialog(args);
  dialog->show();
  const int result = app.exec();
  biz::HttpManager::Instance().Finalize();
  return result;
}
