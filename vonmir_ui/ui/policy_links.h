// The addresses of the privacy policy and the service agreement, as the localisation table gives them.
#ifndef VONMIR_UI_UI_POLICY_LINKS_H_
#define VONMIR_UI_UI_POLICY_LINKS_H_

#include <string>

#include <QString>

namespace client_zell {

// The localised text of `key`, with every "{{gateway}}" replaced by the configured gateway (host and port), so
// that a shipped table can point at the pages of whichever gateway the installation names.
QString PolicyLink(const std::string& key);

}  // namespace client_zell

#endif  // VONMIR_UI_UI_POLICY_LINKS_H_
