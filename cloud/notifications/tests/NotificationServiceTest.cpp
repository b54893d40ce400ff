/*
 * Checks device registration against a scripted cloud, and the payload readers against a table of
 * JSON texts. The fixture starts a LocalCloud holding a PushService; the tests then read the
 * cloud's journal for what was sent and the PushService for what was stored. The failure test
 * scripts the answers of each route and compares the error code that comes out. The payload and
 * platform name tests send nothing, so they stand outside the fixture.
 */
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/core/ValueFunctions.h"
#include "cloud/notifications/NotificationService.h"
#include "cloud/notifications/PlatformName.h"
#include "testing/LogCapture.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/PushService.h"
#include "testing/cloud/TestIdentity.h"

namespace {

using namespace std::chrono_literals;
using localcloud::LocalCloud;
using localcloud::PushService;
using localcloud::ScriptedAnswer;
using localcloud::TestIdentity;
using qcs::NotificationService;

const char* const REGISTER = "/push/1.0/register";
const char* const UNREGISTER = "/push/1.0/unregister";
const char* const BAD_PAYLOAD = "Can't parse the JSON layload of a remote notification";

class NotificationServiceTest : public ::testing::Test {
protected:
    // The raw pointer is taken before the move, because afterwards the cloud owns the service and
    // the local pointer is null. The identity comes last, since it is given the address of the
    // started cloud.
    NotificationServiceTest() {
        auto service = std::make_unique<PushService>();
        push = service.get();
        cloud.addService(std::move(service));
        cloud.start();
        // The token source issues a new level 0 access token for dev1 whenever it is called, which
        // is why the tests look registrations up under "dev1".
        identity = new TestIdentity(cloud.address(), "app1",
                                    [this] { return cloud.tokens().issue("access", "dev1", 0, 3600s).value; });
    }

    // Declared before identity and so destroyed after it: the identity's token source reaches
    // cloud through the captured this.
    LocalCloud cloud;
    PushService* push = nullptr;
    lang::Ptr<TestIdentity> identity;
};

TEST_F(NotificationServiceTest, RegisterSendsTheFormInOrderAndUnregisterSendsNoBody) {
    // A token with characters the form must escape.
    const std::string token = "ab+c/d=e f&g";
    NotificationService service(identity.get(), token);
    service.registerDevice();

    auto sent = cloud.journal(REGISTER);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].header("Content-type"), "application/x-www-form-urlencoded");
    // A vector of pairs rather than a map, so the comparison also fails when the fields arrive in
    // another order.
    const std::vector<std::pair<std::string, std::string>> form = {
        {"messageToken", token}, {"utcOffset", qcs::getUtcOffset()}, {"serviceIds", "channel"}};
    EXPECT_EQ(sent[0].form, form);
    // Only the start of the body is compared, since the offset that follows depends on the
    // machine. Escaping turns + into %2B, / into %2F, = into %3D, the space into %20 and & into
    // %26.
    EXPECT_EQ(sent[0].body.rfind("messageToken=ab%2Bc%2Fd%3De%20f%26g&utcOffset=", 0), 0u) << sent[0].body;
    EXPECT_EQ(identity->levelsAsked(), std::vector<int>{0});
    ASSERT_TRUE(push->registration("dev1"));
    EXPECT_EQ(push->registration("dev1")->messageToken, token);
    EXPECT_EQ(push->registration("dev1")->serviceIds, std::vector<std::string>{"channel"});

    service.unregisterDevice();
    sent = cloud.journal(UNREGISTER);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].body, "");
    EXPECT_FALSE(push->registration("dev1"));
}

TEST_F(NotificationServiceTest, FailuresReachTheCallerAndAnUnreadAnswerBodyIsNoFailure) {
    // Beside the failures, answers the client must take as they come.
    std::vector<cloud_test::ScriptedFailure> cases = cloud_test::scriptedFailures();
    cases.push_back({"a body that is not JSON", {ScriptedAnswer::code(200, "<html>")}, 0});
    // An expected code of 0 means that the call must return normally, so here the first 401 must
    // not reach the caller.
    cases.push_back({"401 then through", {ScriptedAnswer::code(401), ScriptedAnswer::service()}, 0});
    NotificationService service(identity.get(), "tok");
    for (const char* route : {REGISTER, UNREGISTER}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(route) + ": " + c.name);
            cloud.script("POST", route, c.answers);
            cloud_test::TimeoutFor timeout(c.answers);
            try {
                // Comparing pointers is enough here: the loop's list holds the very pointers
                // REGISTER and UNREGISTER, not copies of their text.
                if (route == REGISTER)
                    service.registerDevice();
                else
                    service.unregisterDevice();
                // Reached only when nothing was thrown, so a case that expects an error code fails
                // here instead of passing unnoticed.
                EXPECT_EQ(c.code, 0) << "no failure";
            } catch (const qcs::CloudServiceException& e) {
                EXPECT_EQ(e.getErrorCode(), c.code);
            }
            cloud.script("POST", route, {});
        }
    }
}

TEST(NotificationPayloadTest, TheCloudPartOfAPayload) {
    struct Case {
        const char* payload;
        std::string id;
        std::pair<std::string, std::string> info;
        bool logged;
    };
    const std::vector<Case> cases = {
        {R"({"service": {"id": "W", "content": "X"}, "aps": {}})", "W", {"W", "X"}, false},
        {R"({"service": {"id": "W"}})", "W", {"W", ""}, false},
        {R"({"service": {"content": "X"}})", "", {"", "X"}, false},
        {R"({"service": "W"})", "", {"", ""}, false},
        {R"({"other": 1})", "", {"", ""}, false},
        {"[1, 2]", "", {"", ""}, false},
        // What was read before the failure stays.
        {R"({"service": {"id": "W", "content": 5}})", "W", {"W", ""}, true},
        {R"({"service": {"id": 7, "content": "X"}})", "", {"", ""}, true},
        {"{\"service\": {\"id\": ", "", {"", ""}, true},
        {"not json", "", {"", ""}, true},
    };
    // With the id 7 both readers fail at the id, so the content "X" is not returned either. With
    // the content 5 the id "W" has been read by then: the id reader succeeds without a log line,
    // while the pair reader logs and keeps ("W", "").
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        testing_support::LogCapture idLog;
        EXPECT_EQ(NotificationService::serviceIdFromRemoteNotification(c.payload), c.id);
        // The id reader stops at the id: a bad content is not its concern.
        const bool idLogged = c.logged && std::string(c.payload).find("\"content\": 5") == std::string::npos;
        EXPECT_EQ(idLog.contains("", 1, BAD_PAYLOAD), idLogged);

        testing_support::LogCapture infoLog;
        EXPECT_EQ(NotificationService::serviceInfoFromRemoteNotification(c.payload), c.info);
        EXPECT_EQ(infoLog.contains("", 1, BAD_PAYLOAD), c.logged);
        // The payload itself never reaches the log.
        for (const auto& line : infoLog.lines()) EXPECT_EQ(line.message.find(c.payload), std::string::npos);
    }

    // The empty payload: the pair comes back at once, the id reader parses it
    // as any other text.
    testing_support::LogCapture log;
    EXPECT_EQ(NotificationService::serviceInfoFromRemoteNotification(""), std::make_pair(std::string(), std::string()));
    // This check has to stay ahead of the id reader's call, which parses the empty text and could
    // add the line to the same capture.
    EXPECT_FALSE(log.contains(BAD_PAYLOAD));
    EXPECT_EQ(NotificationService::serviceIdFromRemoteNotification(""), "");
}

TEST(PlatformNameTest, IsTheNameTheCloudKnowsTheDevicesBy) {
    EXPECT_EQ(qcs::platformName(), "Apple");
}

}  // namespace
