#pragma once

#include <string>

namespace qcs {

// The persistent guest identifier of this device: the string "accountUUID"
// of the settings registry's section "id". The first read (or a read that
// finds something other than a string there) stores the installation id.
// Both run inside one registry accessor, so two threads never store two.
std::string getAccountUUID();
// Replaces it with a new UUID, so that the next guest login starts a new
// guest account.
void renewAccountUUID();

}  // namespace qcs
