#pragma once

#include <string>

#include "cloud/core/HalvernRequest.h"

namespace qcs {

// A request of the storage service: "storage", version "1.0", the path
// after them ("state" for reads and writes).
class StorageRequest : public HalvernRequest {
public:
    explicit StorageRequest(const std::string& path) : HalvernRequest("storage", "1.0", path) {}
};

}  // namespace qcs
