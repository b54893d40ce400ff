// The storage answer reader: one element or a failure with code -2.
#include <gtest/gtest.h>

#include "cloud/core/CloudServiceException.h"
#include "cloud/storage/StorageJsonParser.h"

namespace {

using qcs::CloudServiceException;
using qcs::StorageJsonParser;

// Feeds answer bodies to the three readers of StorageJsonParser and checks that each returns its
// strings or throws a CloudServiceException with code -2. outcome() turns either ending into an
// Outcome, so that the tests compare value, code and message without a try block of their own. The
// readers differ in strictness: a set answer needs a hash, a get answer a hash and a value, while
// a missing encoding reads as empty.
struct Outcome {
    std::string value;
    int code = 0;  // 0: it read
    std::string message;
};

// Catches CloudServiceException alone, so an exception of another type escapes and fails the test.
template <class Read>
Outcome outcome(Read read) {
    try {
        return {read(), 0, ""};
    } catch (const CloudServiceException& e) {
        return {"", e.getErrorCode(), e.what()};
    }
}

const char* const INVALID = "StorageJsonParser: Invalid JSON response.";

struct Case {
    const char* body;
    const char* hash;  // nullptr: parseSetResponse fails
    const char* message;  // the failure's message when it is the length one
};

TEST(StorageJsonParser, SetAnswers) {
    const Case cases[] = {
        {R"([{"hash":"h"}])", "h", nullptr},
        {R"([{"hash":"h","value":5,"other":[1]}])", "h", nullptr},
        {R"([{"hash":"h"},{"hash":"i"}])", nullptr, INVALID},
        {R"([])", nullptr, INVALID},
        {R"({"hash":"h"})", nullptr, nullptr},
        {R"([{"hash":5}])", nullptr, nullptr},
        {R"([{"value":"v"}])", nullptr, nullptr},
        {R"(["h"])", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"not json", nullptr, nullptr},
        {R"([{"hash":"h")", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const Outcome o = outcome([&] { return StorageJsonParser::parseSetResponse(c.body); });
        if (c.hash) {
            EXPECT_EQ(o.code, 0) << o.message;
            EXPECT_EQ(o.value, c.hash);
        } else {
            EXPECT_EQ(o.code, -2);
            EXPECT_FALSE(o.message.empty());
            // Without an expected message it is enough that the failure has some text.
            if (c.message) {
                EXPECT_EQ(o.message, c.message);
            }
        }
    }
}

TEST(StorageJsonParser, AJsonFailureKeepsTheReadersOwnMessage) {
    // The array has its one element, but the hash is a number, so the failure comes from reading
    // the member and not from the length check.
    const Outcome o = outcome([] { return StorageJsonParser::parseSetResponse(R"([{"hash":5}])"); });
    EXPECT_EQ(o.code, -2);
    EXPECT_NE(o.message, INVALID);
    EXPECT_NE(o.message.find("Expected type"), std::string::npos) << o.message;
}

TEST(StorageJsonParser, GetAnswersNeedHashAndValue) {
    auto read = [](const char* body) {
        return outcome([&] {
            auto [hash, value] = StorageJsonParser::parseGetResponse(body);
            // The bar keeps the two strings apart: "h|" is a hash with an empty value.
            return hash + "|" + value;
        });
    };
    EXPECT_EQ(read(R"([{"hash":"h","value":"v"}])").value, "h|v");
    // An empty value is a valid answer; a missing one or a null is not.
    EXPECT_EQ(read(R"([{"hash":"h","value":""}])").value, "h|");
    EXPECT_EQ(read(R"([{"hash":"h"}])").code, -2);
    EXPECT_EQ(read(R"([{"value":"v"}])").code, -2);
    EXPECT_EQ(read(R"([{"hash":"h","value":null}])").code, -2);
}

TEST(StorageJsonParser, EncodingIsOptionalButTheArrayIsNot) {
    auto read = [](const char* body) { return outcome([&] { return StorageJsonParser::parseEncoding(body); }); };
    EXPECT_EQ(read(R"([{"hash":"h","value":"v"}])").value, "");
    EXPECT_EQ(read(R"([{"encoding":"SDKv1"}])").value, "SDKv1");
    // An encoding that is not a string counts as none, and so does an element that is not an
    // object.
    EXPECT_EQ(read(R"([{"encoding":2}])").value, "");
    EXPECT_EQ(read(R"([7])").value, "");
    // A failure leaves the value empty too, so the code is what shows that this body was read.
    EXPECT_EQ(read(R"([7])").code, 0);
    EXPECT_EQ(read(R"([{},{}])").code, -2);
    EXPECT_EQ(read(R"({"encoding":"SDKv1"})").code, -2);
}

}  // namespace
