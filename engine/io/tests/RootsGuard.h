#pragma once

#include <string>

#include "engine/io/AppFolders.h"

namespace io_test {

// Points the three roots at folders of a test and puts the old ones back.
class RootsGuard {
public:
    RootsGuard(const std::string& bundle, const std::string& appData, const std::string& cache)
        : bundle_(io::getBundleRoot()), appData_(io::getAppDataRoot()), cache_(io::getCacheRoot()) {
        io::setBundleRoot(bundle);
        io::setAppDataRoot(appData);
        io::setCacheRoot(cache);
    }
    ~RootsGuard() {
        io::setBundleRoot(bundle_);
        io::setAppDataRoot(appData_);
        io::setCacheRoot(cache_);
    }
    RootsGuard(const RootsGuard&) = delete;
    RootsGuard& operator=(const RootsGuard&) = delete;

private:
    std::string bundle_, appData_, cache_;
};

}  // namespace io_test
