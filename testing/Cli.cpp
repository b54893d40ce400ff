#include "testing/Cli.h"

#include <filesystem>

namespace testing_support {

std::string tesselCliPath() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    const auto path = self.parent_path() / "tessel";
    return std::filesystem::exists(path, ec) ? path.string() : "";
}

}  // namespace testing_support
