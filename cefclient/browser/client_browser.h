// The browser-process delegates of the application object.
#ifndef CEFCLIENT_BROWSER_CLIENT_BROWSER_H_
#define CEFCLIENT_BROWSER_CLIENT_BROWSER_H_

#include "cefclient/shared/browser/client_app_browser.h"

namespace client_zell {
namespace browser {

void CreateDelegates(ClientAppBrowser::DelegateSet& delegates);

}  // namespace browser
}  // namespace client_zell

#endif  // CEFCLIENT_BROWSER_CLIENT_BROWSER_H_
