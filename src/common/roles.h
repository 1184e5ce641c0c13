// The nine roles of a run. Menus test the role, never the access code.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace kempa {

enum class Role {
  administrator,
  statements_office,
  financial_execution_office,
  general_user,
  operator_1,
  operator_2,
  operator_3,
  operator_4,
  restricted_operator,
};

inline constexpr std::array<Role, 9> kAllRoles = {
    Role::administrator, Role::statements_office, Role::financial_execution_office,
    Role::general_user,  Role::operator_1,        Role::operator_2,
    Role::operator_3,    Role::operator_4,        Role::restricted_operator};

// The role's name as written in the settings file and on the command line ("operator_1").
std::string roleKey(Role r);
std::optional<Role> roleFromKey(const std::string& key);

}  // namespace kempa
