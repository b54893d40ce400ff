// The collector of the local cloud: what it takes as an event log and what
// it refuses, read by its own decoder of the wire format.
#include <gtest/gtest.h>
#include <string>

#include <nlohmann/json.hpp>

#include "testing/cloud/CloudRecord.h"
#include "testing/cloud/CollectorService.h"
#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/tests/CloudClient.h"

namespace {

using namespace std::chrono_literals;
using localcloud::CollectorService;
using localcloud_test::call;
using localcloud_test::gzip;

// Encodes one length-delimited protobuf record: the tag byte is number << 3 | 2, so field 1 gives
// 0x0a and field 3 gives 0x1a, then comes one byte of length. A varint uses the high bit to say
// that more bytes follow, so this holds only for field numbers up to 15 and contents up to 127
// bytes, nested records included.
std::string field(int number, const std::string& bytes) {
    std::string out;
    out.push_back(static_cast<char>(number << 3 | 2));
    out.push_back(static_cast<char>(bytes.size()));  // short records only
    return out + bytes;
}

// The parameters are appended as they are, so they must already be whole field 3 records, joined
// end to end.
std::string eventBytes(const std::string& name, const std::string& time, const std::string& parameters = "") {
    return field(1, name) + field(2, time) + parameters;
}

class CollectorServiceTest : public ::testing::Test {
protected:
    CollectorServiceTest() {
        cloud.addService(std::make_unique<CollectorService>());
        cloud.start();
        token = cloud.tokens().issue("access", "dev1", 0, 3600s).value;
    }
    // The compress flag governs both the gzip of the body and the header announcing it, so false
    // sends a plain body without the header rather than a mismatch.
    localcloud_test::Reply upload(const std::string& body, bool compress = true,
                                  const std::string& type = "application/protobuf") {
        std::vector<std::string> headers = {"Content-Type: " + type, "X-Access-Token: " + token};
        if (compress) headers.push_back("Content-Encoding: gzip");
        return call("POST", cloud.address() + "/collector/1.0/events", compress ? gzip(body) : body, headers);
    }
    CollectorService& collector() { return cloud.service<CollectorService>(); }

    localcloud::LocalCloud cloud;
    std::string token;
};

TEST_F(CollectorServiceTest, KeepsADecodedLogWithItsUnknownFieldsSkipped) {
    const std::string parameter = field(3, field(1, "k") + field(2, "v"));
    // A varint field 7 and a length-delimited field 9 the collector does not know.
    const std::string event = eventBytes("A", "T", parameter) + std::string("\x38\x05", 2) + field(9, "xy");
    // In the log, field 1 is a token and field 2 repeats for each event. The time of event B is
    // present but empty, which is accepted, unlike a time left out.
    auto reply = upload(field(1, "tok") + field(2, event) + field(2, eventBytes("B", "")));
    ASSERT_EQ(reply.status, 200) << reply.body;
    auto logs = collector().logs();
    ASSERT_EQ(logs.size(), 1u);
    // The log keeps the token from the body, while the subject comes from the token in the header.
    // "tok" was never issued by this cloud, yet the upload passes.
    EXPECT_EQ(logs[0].accessToken, "tok");
    EXPECT_EQ(logs[0].subject, "dev1");
    ASSERT_EQ(logs[0].events.size(), 2u);
    EXPECT_EQ(logs[0].events[0].name, "A");
    EXPECT_EQ(logs[0].events[0].timestamp, "T");
    EXPECT_EQ(logs[0].events[0].parameters, (std::vector<std::pair<std::string, std::string>>{{"k", "v"}}));
    EXPECT_EQ(logs[0].events[1].timestamp, "");
    // Kept across a restart.
    auto state = collector().saveState();
    // With reset() between saving and loading, the two events counted below can only come from the
    // saved state.
    collector().reset();
    collector().loadState(state);
    EXPECT_EQ(collector().events().size(), 2u);
}

TEST_F(CollectorServiceTest, RefusesWhatIsNotAWholeEventLog) {
    struct Case {
        const char* what;
        std::string body;
        bool compress;
        std::string type;
        int status;
    };
    // In the record cut short, 0x12 is the tag of field 2 and 0x20 promises 32 bytes, none of
    // which follow. The token before it is whole, so the log has to be refused for its tail alone.
    const Case cases[] = {
        {"an empty token is a token", field(1, ""), true, "application/protobuf", 200},
        {"no token", field(2, eventBytes("A", "T")), true, "application/protobuf", 400},
        {"an event without a time stamp", field(1, "t") + field(2, field(1, "A")), true, "application/protobuf", 400},
        {"a parameter without a value", field(1, "t") + field(2, eventBytes("A", "T", field(3, field(1, "k")))), true,
         "application/protobuf", 400},
        {"a record cut short", field(1, "t") + std::string("\x12\x20", 2), true, "application/protobuf", 400},
        {"not compressed", field(1, "t"), false, "application/protobuf", 400},
        {"JSON", "{}", true, "application/json", 400},
    };
    for (const Case& c : cases) {
        auto reply = upload(c.body, c.compress, c.type);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    }
    // All the cases go to the same cloud, so this single log is the first case's: a refused upload
    // leaves nothing behind.
    EXPECT_EQ(collector().logs().size(), 1u);
}

TEST_F(CollectorServiceTest, NeedsAValidAccessToken) {
    // The body and the other headers are in the form the collector accepts, so the 401 is down to
    // the token.
    auto reply = call("POST", cloud.address() + "/collector/1.0/events", gzip(field(1, "t")),
                      {"Content-Type: application/protobuf", "Content-Encoding: gzip", "X-Access-Token: nope"});
    EXPECT_EQ(reply.status, 401);
    EXPECT_TRUE(collector().logs().empty());
}

TEST_F(CollectorServiceTest, TheDevListShowsTheLogsWithoutTheirTokensOrSecrets) {
    const std::string secret = field(3, field(1, "receipt") + field(2, "the-receipt"));
    const std::string plain = field(3, field(1, "level") + field(2, "3"));
    ASSERT_EQ(upload(field(1, "the-access-token") + field(2, eventBytes("A", "T", secret + plain))).status, 200);

    auto reply = call("GET", cloud.address() + "/collector/dev/logs", "",
                      {std::string(localcloud::kDevSecretHeader) + ": " + cloud.devSecret()});
    ASSERT_EQ(reply.status, 200);
    // The raw text is searched, so a value would be found in whatever field it turned up, not just
    // in those compared below.
    EXPECT_EQ(reply.body.find("the-access-token"), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find("the-receipt"), std::string::npos) << reply.body;
    const nlohmann::json shown = nlohmann::json::parse(reply.body);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["accessToken"], localcloud::CloudRecord::REDACTED);
    EXPECT_EQ(shown[0]["subject"], "dev1");
    EXPECT_EQ(shown[0]["events"][0]["name"], "A");
    // json::array keeps the outer list an array. Plain braces around pairs that start with a
    // string would make an object, and the comparison with the list of pairs would fail.
    EXPECT_EQ(shown[0]["events"][0]["parameters"],
              nlohmann::json::array({{"receipt", localcloud::CloudRecord::REDACTED}, {"level", "3"}}));
    // The tests' own reading in-process keeps everything.
    EXPECT_EQ(collector().logs().at(0).accessToken, "the-access-token");
}

}  // namespace
