/*
 * Each public parser passes a small lambda to readElement, which parses the body, insists on an
 * array of one element and turns JSON exceptions into CloudServiceException, so the lambdas read
 * members without error handling of their own.
 */
#include "cloud/storage/StorageJsonParser.h"

#include "cloud/core/CloudServiceException.h"
#include "engine/util/JSON.h"

namespace qcs {

namespace {

constexpr int ANSWER_ERROR = -2;

// The one element of the answer, handed to read; JSON failures become the
// storage's failure with their own message.
template <class Read>
auto readElement(const std::string& body, Read read) {
    try {
        util::JSON document;
        document.parse(body);
        // The array belongs to document, which is destroyed on return, so read must hand back
        // values of its own, as the lambdas below do.
        const util::JSON::ArrayType& array = document.getArray();
        if (array.size() != 1) throw CloudServiceException("StorageJsonParser: Invalid JSON response.", ANSWER_ERROR);
        return read(array[0]);
    } catch (const util::JSON::JSONException& e) {
        throw CloudServiceException(e.what(), ANSWER_ERROR);
    }
}

}  // namespace

std::string StorageJsonParser::parseSetResponse(const std::string& body) {
    return readElement(body, [](const util::JSON& element) { return element.getString("hash"); });
}

std::pair<std::string, std::string> StorageJsonParser::parseGetResponse(const std::string& body) {
    return readElement(body, [](const util::JSON& element) {
        std::string hash = element.getString("hash");
        return std::make_pair(std::move(hash), element.getString("value"));
    });
}

std::string StorageJsonParser::parseEncoding(const std::string& body) {
    return readElement(body, [](const util::JSON& element) {
        // Asked first because getString would throw for a missing member, and here a missing
        // encoding is an ordinary answer.
        return element.hasString("encoding") ? element.getString("encoding") : std::string();
    });
}

}  // namespace qcs
