/*
 * Builds both lines in one pass over the first main-job position, adding "-" after each name and
 * cutting the last one off at the end.
 */
#include "biz/contact/org_line.h"

#include "base/strings/utf_string_conversions.h"
#include "biz/contact/contact_define.h"

namespace biz {

void MainOrganisationLines(const GovEmployeeAccount& account, std::string& long_line, std::string& short_line) {
  long_line.clear();
  short_line.clear();
  for (const EmployeePositionLine& line : account.employeePositionLines) {
    if (!line.employeePosition.mainJob)
      continue;
    const std::string& unit = line.employeePosition.govaffairsBaseProperties.govEmpPosUnit.code;
    const std::vector<Organization>& organizations = line.organizationLine.organizations;
    // The list is stored lowest first, hence the reverse walk. For C, B, A, T with T the tenant
    // and B the unit, the lines become "A-B-C" and "B-C". If no code equals the unit, the short
    // line stays empty.
    bool started = false;
    for (auto it = organizations.rbegin(); it != organizations.rend(); ++it) {
      const std::string name = base::WideToUTF8(it->organizationName);
      if (it->defaultTypeCode != "TENANT")
        long_line += name + "-";
      if (started || it->organizationCode == unit) {
        short_line += name + "-";
        started = true;
      }
    }
    break;
  }
  if (!long_line.empty())
    long_line.pop_back();
  if (!short_line.empty())
    short_line.pop_back();
}

}  // namespace biz
