// Starts the business layer the way the client shell does, on the installation beside this program
// and the user data under $HOME, then shuts it down. Each step's line goes to standard error.
#include "biz/application/application.h"

int main(int argc, char** argv) {
  biz::Application& application = biz::Application::Instance();
  if (!application.InitInstance(biz::Application::HasAutoStartSwitch(argc, argv)))
    return 1;
  application.ExitInstance();
  return 0;
}
