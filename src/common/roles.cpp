#include "common/roles.h"

namespace kempa {

std::string roleKey(Role r) {
  switch (r) {
    case Role::administrator: return "administrator";
    case Role::statements_office: return "statements_office";
    case Role::financial_execution_office: return "financial_execution_office";
    case Role::general_user: return "general_user";
    case Role::operator_1: return "operator_1";
    case Role::operator_2: return "operator_2";
    case Role::operator_3: return "operator_3";
    case Role::operator_4: return "operator_4";
    case Role::restricted_operator: return "restricted_operator";
  }
  return {};
}

std::optional<Role> roleFromKey(const std::string& key) {
  for (Role r : kAllRoles)
    if (roleKey(r) == key) return r;
  return std::nullopt;
}

}  // namespace kempa
