// The organisation lines of an employee account's first main-job position, walked from the top of its
// organisation line down: the long line names every organisation but the tenant; the short line starts at the
// position's unit and names every organisation below it, joined by "-".
#ifndef BIZ_CONTACT_ORG_LINE_H_
#define BIZ_CONTACT_ORG_LINE_H_

#include <string>

namespace biz {

struct GovEmployeeAccount;

// Both lines UTF-8; both empty when no position is a main job (only the first main position counts).
void MainOrganisationLines(const GovEmployeeAccount& account, std::string& long_line, std::string& short_line);

}  // namespace biz

#endif  // BIZ_CONTACT_ORG_LINE_H_
