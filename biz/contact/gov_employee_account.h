// The directory's employee account records, as far as the signed-in user's own profile is read from them
// so far: the directory reader fills them, the token store keeps the user's own.
#ifndef BIZ_CONTACT_GOV_EMPLOYEE_ACCOUNT_H_
#define BIZ_CONTACT_GOV_EMPLOYEE_ACCOUNT_H_

#include <cstdint>
#include <string>

namespace biz {

// The employee data of an account.
struct GovEmployeeInfo {
  struct GovaffairsBaseProperties {
    std::string govEmpCellPhoneNo;
  };

  GovaffairsBaseProperties govaffairsBaseProperties;
  std::string employeeCode;
};

// The account data of an employee account.
struct GovAccountInfo {
  std::wstring lastName;  // the account holder's name
  std::string avatar;     // avatar media id
  std::wstring nickName;
  std::string account;  // the account name
};

struct GovEmployeeAccount {
  uint32_t tenant_id = 0;  // "tenantId"
  GovEmployeeInfo employee;
  GovAccountInfo account;
};

// One property value of an employee or a position.
struct EmployeeAccountProperty {
  std::string propertyCode;
  std::wstring propertyName;  // the caption
  std::wstring value;
};

}  // namespace biz

#endif  // BIZ_CONTACT_GOV_EMPLOYEE_ACCOUNT_H_
