#pragma once

#include <string>

namespace pf {

// The installation identifier: a UUID text made on the first call and kept
// in the settings registry ("tessel" / "installationID"); every later call,
// in this run or another, returns the same text. The read, the creation and
// the write happen inside one registry accessor, so two threads calling at
// once cannot make two.
std::string getInstallationID();

}  // namespace pf
