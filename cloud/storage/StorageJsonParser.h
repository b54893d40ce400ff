#pragma once

#include <string>
#include <utility>

namespace qcs {

// Reads the storage service's answers: a JSON array of exactly one object.
// Every failure is a qcs::CloudServiceException with the code -2: an array of
// another length gives "StorageJsonParser: Invalid JSON response.", any other
// fault (not JSON, not an array, a member missing or of another type) the
// JSON reader's own message.
class StorageJsonParser {
public:
    // The "hash" of the answer to a write.
    static std::string parseSetResponse(const std::string& body);
    // The "hash" and the "value" of the answer to a read.
    static std::pair<std::string, std::string> parseGetResponse(const std::string& body);
    // The "encoding" of the answer to a read; "" when the element has none
    // that is a string (or is not an object).
    static std::string parseEncoding(const std::string& body);
};

}  // namespace qcs
