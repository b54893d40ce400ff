/*
 * Tests the session configuration: settings fetched from the cloud, held as texts by key, with the
 * server's raw answer saved in the cloud registry. A set can come from a fetch, from a login's
 * JSON or from the saved copy, and each one that converts replaces the set before it. One that
 * does not convert leaves the set as it was. Asynchronous fetches hand their result to the main
 * thread's event queue, so those tests must pump it before they see a callback.
 */
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/core/CloudRegistry.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/Configuration.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "engine/lang/event/Queue.h"
#include "engine/util/JSON.h"
#include "testing/EventPump.h"
#include "testing/cloud/ConfigurationService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TestIdentity.h"

namespace {

using namespace std::chrono_literals;
using localcloud::ConfigurationService;
using localcloud::LocalCloud;
using localcloud::ScriptedAnswer;
using localcloud::TestIdentity;
using qcs::CloudServiceException;
using qcs::Configuration;
using testing_support::pumpUntil;

const char* const ROUTE = "/configuration/1.0/sessions/my";

// Reads the registry and not the Configuration, so it shows what a later session would find.
std::string savedCopy() {
    return qcs::CloudRegistry().read("session_configuration");
}

// The failure's code and message; nullopt when the call went through.
template <class Call>
std::optional<std::pair<int, std::string>> failure(Call call) {
    // Only cloud failures are turned into a value. Anything else, such as JSON::BadType, passes
    // through and fails the test.
    try {
        call();
        return std::nullopt;
    } catch (const CloudServiceException& e) {
        return std::make_pair(e.getErrorCode(), std::string(e.what()));
    }
}

class ConfigurationTest : public ::testing::Test {
protected:
    ConfigurationTest() {
        auto service = std::make_unique<ConfigurationService>();
        // The pointer is taken before the move; the cloud owns the service from then on, so
        // configs is good only as long as cloud is.
        configs = service.get();
        cloud.addService(std::move(service));
        cloud.start();
        // Made after the start, since it takes the cloud's address. Its tokens are for "dev1", the
        // name the tests store their settings under.
        identity = new TestIdentity(cloud.address(), "app1",
                                    [this] { return cloud.tokens().issue("access", "dev1", 0, 3600s).value; });
    }

    // Counts the requests that reached the route, failed ones included.
    size_t fetches() const { return cloud.journal(ROUTE).size(); }

    // Declared first and so destroyed last: the temporary folder stays the app-data root until the
    // cloud and the identity are gone.
    cloud_test::AppDataFolder appData;
    LocalCloud cloud;
    ConfigurationService* configs = nullptr;
    lang::Ptr<TestIdentity> identity;
};

TEST_F(ConfigurationTest, TypedMembersBecomeTextsAndTheAnswerIsSavedVerbatim) {
    // The uneven spaces and the extra "other" member show that the answer is saved as received,
    // not written anew from the parsed set.
    const std::string body =
        R"({ "config" : {"a": true, "b": 42, "c": "x", "d": 3.7, "e": -2.5, "f": false, "g": ""}, "other": [1] })";
    cloud.script("GET", ROUTE, {ScriptedAnswer::code(200, body)});
    Configuration config(identity);
    config.fetchConfiguration();
    // Numbers lose their fraction towards zero: 3.7 gives "3" and -2.5 gives "-2", not "-3". A key
    // that was not sent reads "", like "g", which was sent empty.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "true"}, {"b", "42"}, {"c", "x"}, {"d", "3"}, {"e", "-2"}, {"f", "false"}, {"g", ""}, {"never", ""}};
    for (const auto& [key, value] : expected) EXPECT_EQ(config.get(key), value) << key;
    EXPECT_EQ(savedCopy(), body);
    EXPECT_EQ(identity->levelsAsked(), std::vector<int>{0});

    // The next session starts from the saved copy.
    Configuration restarted(identity);
    // A new object starts empty; the saved copy counts only once it is loaded.
    EXPECT_EQ(restarted.get("b"), "");
    restarted.loadConfigrationFromCache();
    EXPECT_EQ(restarted.get("b"), "42");
    // Still the one fetch from above: loading the saved copy asks no server.
    EXPECT_EQ(fetches(), 1u);
}

TEST_F(ConfigurationTest, AnAnswerThatDoesNotConvertChangesNothing) {
    configs->setConfig("dev1", {{"a", "1"}});
    Configuration config(identity);
    config.fetchConfiguration();
    const std::string good = savedCopy();
    ASSERT_EQ(config.get("a"), "1");

    // In the first three the good "a" stands beside a member that cannot become a text, so a set
    // taken over piece by piece would show "2". The last two are not JSON at all.
    for (const std::string body : {R"({"config": {"a": "2", "n": null}})", R"({"config": {"a": "2", "l": [1]}})",
                                   R"({"config": {"a": "2", "o": {}}})", "not json", R"({"config": {"a": )"}) {
        SCOPED_TRACE(body);
        cloud.script("GET", ROUTE, {ScriptedAnswer::code(200, body)});
        EXPECT_EQ(failure([&] { config.fetchConfiguration(); }),
                  std::make_pair(-1, std::string("Unable to parse configuration response")));
        EXPECT_EQ(config.get("a"), "1");
        EXPECT_EQ(savedCopy(), good);
    }
    // Without an object "config" the set is empty, and that is saved.
    for (const std::string body : {R"({"other": 1})", R"({"config": "a"})", "[]"}) {
        SCOPED_TRACE(body);
        // Fills the set again for each body, so that the empty "a" below proves it was cleared and
        // not just empty from the round before.
        config.readConfiguration(util::JSON().parse(R"({"a": "r"})"));
        cloud.script("GET", ROUTE, {ScriptedAnswer::code(200, body)});
        config.fetchConfiguration();
        EXPECT_EQ(config.get("a"), "");
        EXPECT_EQ(savedCopy(), body);
    }
}

TEST_F(ConfigurationTest, TransportAndStatusFailuresPassOnAndChangeNothing) {
    configs->setConfig("dev1", {{"a", "1"}});
    Configuration config(identity);
    config.fetchConfiguration();
    const std::string good = savedCopy();
    // The server now holds another value, so an answer wrongly taken over would show as "2".
    configs->setConfig("dev1", {{"a", "2"}});
    for (const auto& c : cloud_test::scriptedFailures()) {
        SCOPED_TRACE(c.name);
        cloud.script("GET", ROUTE, c.answers);
        // Must live across the fetch. It shortens the time-out just for the answer held back 30 s,
        // which would otherwise have to run into the normal one.
        cloud_test::TimeoutFor timeout(c.answers);
        auto f = failure([&] { config.fetchConfiguration(); });
        ASSERT_TRUE(f);
        EXPECT_EQ(f->first, c.code);
        EXPECT_EQ(config.get("a"), "1");
        EXPECT_EQ(savedCopy(), good);
        // Drops the answers a case may have left unused, so they cannot leak into the next.
        cloud.script("GET", ROUTE, {});
    }
}

TEST_F(ConfigurationTest, OnlyTheFirstFetchOfALifeGoesToTheServerEvenWhenItFailed) {
    configs->setConfig("dev1", {{"a", "1"}});
    cloud.script("GET", ROUTE, {ScriptedAnswer::code(503)});
    Configuration config(identity);
    EXPECT_EQ(failure([&] { config.fetch("a"); })->first, 503);
    // The failed attempt used up the first fetch: this lookup returns "" from the empty set
    // without asking again or throwing.
    EXPECT_EQ(config.fetch("a"), "");
    EXPECT_EQ(fetches(), 1u);
    // An explicit fetch goes to the server each time, which makes two requests with the failed
    // one.
    config.fetchConfiguration();
    EXPECT_EQ(config.fetch("a"), "1");
    EXPECT_EQ(fetches(), 2u);

    // A login's set leaves the first fetch still to come, which replaces it.
    Configuration other(identity);
    other.readConfiguration(util::JSON().parse(R"({"a": "login", "z": 1})"));
    EXPECT_EQ(other.get("z"), "1");
    EXPECT_EQ(other.fetch("a"), "1");
    // The fetched set replaces the login's as a whole; a merge would have kept "z".
    EXPECT_EQ(other.get("z"), "");
    EXPECT_EQ(fetches(), 3u);
}

TEST_F(ConfigurationTest, ALoginSetOfAnotherShapeChangesNothing) {
    Configuration config(identity);
    config.readConfiguration(util::JSON().parse(R"({"a": "1"})"));
    // The two wrong shapes fail differently: a set that is no object throws BadType, an object
    // with a null member a cloud failure with code -1.
    EXPECT_THROW(config.readConfiguration(util::JSON().parse("[1]")), util::JSON::BadType);
    EXPECT_EQ(failure([&] { config.readConfiguration(util::JSON().parse(R"({"a": "2", "b": null})")); }),
              std::make_pair(-1, std::string("JSON parse error when parsing session configuration: "
                                             "unsupported property value type")));
    EXPECT_EQ(config.get("a"), "1");
    // Nor does a saved copy that is missing or does not convert.
    config.loadConfigrationFromCache();
    qcs::CloudRegistry().write("session_configuration", R"({"config": {"a": null}})");
    // The same null that makes a fetch throw is passed over silently when it comes from the saved
    // copy.
    config.loadConfigrationFromCache();
    EXPECT_EQ(config.get("a"), "1");
}

TEST_F(ConfigurationTest, TheAsynchronousFetchAnswersOnTheMainThread) {
    configs->setConfig("dev1", {{"channel.enabled", true}});
    const std::thread::id main = std::this_thread::get_id();
    // Declared outside the inner block, because the callbacks write to it after the Configuration
    // is gone.
    struct Outcome {
        std::string key, value, error;
        std::thread::id thread;
        int calls = 0;
    } outcome;
    {
        Configuration config(identity);
        config.fetch(
            "channel.enabled",
            [&](const std::string& key, const std::string& value) {
                outcome.key = key;
                outcome.value = value;
                outcome.thread = std::this_thread::get_id();
                ++outcome.calls;
            },
            [&](const std::string& message) {
                outcome.error = message;
                ++outcome.calls;
            });
        // The configuration may go before its fetch ends.
    }
    // The callbacks run inside this pump, which is why they report the main thread.
    ASSERT_TRUE(pumpUntil([&] { return outcome.calls > 0; }));
    EXPECT_EQ(outcome.key, "channel.enabled");
    EXPECT_EQ(outcome.value, "true");
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.thread, main);

    // Empty callbacks are skipped, in the frame too: the queue is left alone
    // until the call is in it, then run.
    Configuration quiet(identity);
    // With no callback to wait for, the queue's count is the only sign that the fetch has ended.
    quiet.fetch("channel.enabled", nullptr, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (lang::event::detail::queuedCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(lang::event::detail::queuedCount(), 1u);
    EXPECT_NO_THROW(testing_support::pumpFrames(1));
    EXPECT_EQ(lang::event::detail::queuedCount(), 0u);
}

TEST_F(ConfigurationTest, TheAsynchronousFetchWithTheServerDownReportsTheFailureOnTheMainThread) {
    // Stopped before the fetch, so there is no server to answer and the failure has no HTTP status
    // behind it.
    cloud.stop();
    const std::thread::id main = std::this_thread::get_id();
    std::string error;
    std::thread::id thread;
    bool succeeded = false;
    Configuration config(identity);
    config.fetch(
        "channel.enabled", [&](const std::string&, const std::string&) { succeeded = true; },
        [&](const std::string& message) {
            error = message;
            thread = std::this_thread::get_id();
        });
    ASSERT_TRUE(pumpUntil([&] { return !error.empty(); }));
    EXPECT_EQ(error.rfind("HTTP Exception: ", 0), 0u) << error;
    EXPECT_EQ(thread, main);
    // A few more frames give a success callback wrongly queued after the error the chance to show.
    testing_support::pumpFrames(3);
    EXPECT_FALSE(succeeded);
}

TEST_F(ConfigurationTest, ALookupDoesNotWaitForAFetchInFlight) {
    configs->setConfig("dev1", {{"a", "new"}});
    Configuration config(identity);
    // Gives the lookup a value to find that differs from the one the server would send.
    config.readConfiguration(util::JSON().parse(R"({"a": "old"})"));
    cloud.script("GET", ROUTE, {ScriptedAnswer::slow(60s)});
    bool answered = false;
    config.fetch(
        "a", [&](const std::string&, const std::string&) { answered = true; },
        [&](const std::string&) { answered = true; });
    // Without this wait the lookup could run before the fetch had begun, and would prove nothing.
    ASSERT_TRUE(cloud.waitForRequests(1, 20s));
    EXPECT_EQ(config.get("a"), "old");
    // Still held by the server: the lookup did not wait for the answer.
    EXPECT_EQ(cloud.journal(ROUTE).at(0).status, 0);
    cloud.stop();  // cuts the slow answer short
    // Either callback will do, but one must have run before the test ends, as both write to the
    // local flag.
    ASSERT_TRUE(pumpUntil([&] { return answered; }));
}

}  // namespace
