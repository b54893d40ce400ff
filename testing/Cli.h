#pragma once

#include <string>

namespace testing_support {

// The path of the `tessel` CLI, which the build puts in the same bin/ folder
// as the test programs; empty when it has not been built.
std::string tesselCliPath();

}  // namespace testing_support
