/*
 * Checks the requests to the channel service against a local test cloud that records what reached
 * it and can be given scripted answers. A request returns at once, a worker does the exchange, and
 * the callback waits in a queue until the main thread pumps it. Tests therefore start a request
 * with callbacks that fill an Outcome, pump until it is done, and then compare the Outcome and the
 * recorded path and query. Paths and queries are compared as exact text, so order and encoding
 * matter.
 */
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "cloud/channel/ChannelConfiguration.h"
#include "cloud/channel/ChannelRequests.h"
#include "cloud/channel/tests/ChannelTestSupport.h"
#include "cloud/core/CloudServiceException.h"
#include "testing/EventPump.h"
#include "testing/cloud/ScriptedAnswer.h"

namespace {

using channel::ChannelRequests;
using localcloud::CloudRecord;
using localcloud::ScriptedAnswer;
using testing_support::pumpUntil;

// The device part of the expected queries. Its sw and sh are the width and height set in the
// fixture's constructor, so the two have to change together.
const std::string DQ = "on=Linux&ov=12&dm=x86_64&sw=320&sh=480";

// What one request ended with.
struct Outcome {
    // Set by the success and the failure callbacks alike, so a wait ends either way and the test
    // must look at failed to tell them apart.
    bool done = false;
    bool failed = false;
    std::string text;
    std::string token;
    // Starts at -1 so that a callback that never ran is not taken for a count of 0.
    int count = -1;
};

class ChannelRequestsTest : public ::testing::Test {
protected:
    ChannelRequestsTest() {
        env.configure();
        channel::ChannelViewOptions options;
        options.width = 320;
        options.height = 480;
        env.configuration->setViewOptions(options);
        requests = new ChannelRequests(env.configuration, env.identity);
    }
    // Gives running workers up to a minute to finish before the test cloud they talk to is taken
    // down.
    ~ChannelRequestsTest() override { requests->waitUntilIdle(std::chrono::seconds(60)); }

    std::string token() { return env.identity->getAccessToken(0); }

    // The callbacks made here and below hold the Outcome by reference, so it has to outlive the
    // request. Tests wait for the answer before the Outcome goes out of scope.
    ChannelRequests::TextCallback text(Outcome& o) {
        return [&o](const std::string& t) {
            o.text = t;
            o.done = true;
        };
    }
    ChannelRequests::FrontUrlCallback front(Outcome& o) {
        return [&o](const std::string& url, const std::string& token) {
            o.text = url;
            o.token = token;
            o.done = true;
        };
    }
    ChannelRequests::DoneCallback done(Outcome& o) {
        return [&o] { o.done = true; };
    }
    ChannelRequests::CountCallback count(Outcome& o) {
        return [&o](int n) {
            o.count = n;
            o.done = true;
        };
    }
    ChannelRequests::FailureCallback failed(Outcome& o) {
        return [&o] {
            o.failed = true;
            o.done = true;
        };
    }
    // Pumping is what delivers the callbacks; merely sleeping would never set done. After a
    // timeout ASSERT_TRUE leaves only this helper, and the calling test goes on with its checks.
    void wait(const Outcome& o) { ASSERT_TRUE(pumpUntil([&] { return o.done; }, std::chrono::seconds(60))); }

    // The one request that reached the channel service since the last call.
    CloudRecord lastChannelRequest() {
        // Clears the journal after reading it, so call this once after each request. Skipping a
        // request would leave two records for the next call and fail its count.
        auto records = env.cloud.journal("/channel/");
        // The ASSERT macros need a function that returns void, so the count is only expected and
        // an empty record stands in when nothing arrived.
        EXPECT_EQ(records.size(), 1u);
        env.cloud.clearJournal();
        return records.empty() ? CloudRecord() : records.back();
    }

    channel_test::ChannelCloud env;
    // Declared after env, so it is released first, while the cloud, configuration and identity
    // still exist.
    lang::Ptr<ChannelRequests> requests;
};

// With both arguments null the message names config, which shows that it is checked before the
// identity.
TEST_F(ChannelRequestsTest, TheConstructorChecksTheConfigurationFirst) {
    struct Case {
        bool config, identity;
        std::optional<std::string> message;
    };
    for (const Case& c : std::vector<Case>{
             {false, false, "ChannelRequests::ChannelRequests: Invalid 'config' argument."},
             {false, true, "ChannelRequests::ChannelRequests: Invalid 'config' argument."},
             {true, false, "ChannelRequests::ChannelRequests: Invalid 'identity' in config."},
             {true, true, std::nullopt}}) {
        try {
            lang::Ptr<ChannelRequests> made(new ChannelRequests(c.config ? env.configuration : nullptr,
                                                                c.identity ? env.identity : nullptr));
            EXPECT_FALSE(c.message);
        } catch (const qcs::CloudServiceException& e) {
            // If a valid pair throws, the text is compared with "no failure", so the report shows
            // the unexpected message.
            EXPECT_EQ(std::string(e.what()), c.message.value_or("no failure"));
            EXPECT_EQ(e.getErrorCode(), -1);
        }
    }
}

TEST_F(ChannelRequestsTest, EachRequestSendsItsExactPathAndRawQuery) {
    // Both lists hold the id 123, so looking up that video can succeed and the test can expect no
    // failure.
    env.channelService->setList("content", {{"content", {{{"id", "123"}, {"contentUrl", "http://v/1"}}}}});
    env.channelService->setList("gaming", {{"content", {{{"id", "123"}, {"contentUrl", "http://g/1"}}}}});
    struct Case {
        const char* name;
        std::function<void(Outcome&)> start;
        std::string path, query;
    };
    const std::string t = token();
    // Each query ends with the token. The new content call puts fromEpoch ahead of the device
    // part, playback puts its own pieces after it, and tracking sends no device part, so its query
    // begins with a bare &.
    const std::vector<Case> cases = {
        {"all videos", [&](Outcome& o) { requests->getAllVideos("ZuruzOv", text(o), failed(o)); },
         "/channel/1.2/content/videos", DQ + "&accessToken=" + t},
        {"one video", [&](Outcome& o) { requests->getVideos("123", "ZuruzOv", text(o), failed(o)); },
         "/channel/1.2/content/videos/123", DQ + "&accessToken=" + t},
        {"new content", [&](Outcome& o) { requests->getNewContentCount("1350747588", count(o), failed(o)); },
         "/channel/1.2/content/videos/new", "fromEpoch=1350747588&" + DQ + "&accessToken=" + t},
        {"playback", [&](Outcome& o) { requests->logVideoPlaybackStarted("a=1&id=9", done(o), failed(o)); },
         "/channel/1.2/analytics/videoPlaybackStarted", DQ + "&a=1&id=9&accessToken=" + t},
        {"tracking", [&](Outcome& o) { requests->logTrackingEvent("v1", "Q25", done(o), failed(o)); },
         "/channel/1.2/analytics/trackingEvent", "&id=v1&event=Q25&accessToken=" + t},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o;
        c.start(o);
        wait(o);
        EXPECT_FALSE(o.failed);
        const CloudRecord r = lastChannelRequest();
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.query, c.query);
        EXPECT_TRUE(r.body.empty());
        // The token travels in the query alone, not in a header as well.
        EXPECT_EQ(r.headerCount("X-Access-Token"), 0u);
    }
}

// The gaming path needs both the setting "1" and the exact group. "true" does not switch it on,
// and g7 does not match G7 because case counts.
TEST_F(ChannelRequestsTest, TheGamingListServesOnlyTheConfiguredGamingGroupWhileItIsOn) {
    struct Case {
        const char* gvcEnabled;
        std::string group, path;
    };
    for (const Case& c : std::vector<Case>{{"1", "G7", "/channel/1.2/gaming/videos/123"},
                                           {"1", "g7", "/channel/1.2/content/videos/123"},
                                           {"1", "ZuruzOv", "/channel/1.2/content/videos/123"},
                                           {"0", "G7", "/channel/1.2/content/videos/123"},
                                           {"true", "G7", "/channel/1.2/content/videos/123"}}) {
        // The same requests object is used for all cases, so this also shows that the settings are
        // read when a request is made and not kept from construction.
        env.configure({{"channel.gvc.enabled", c.gvcEnabled}, {"channel.gvc.groupId", "G7"}});
        Outcome o;
        requests->getVideos("123", c.group, text(o), failed(o));
        wait(o);
        // No video list is set up here, and only the path is compared; either callback may end the
        // wait.
        EXPECT_EQ(lastChannelRequest().path, c.path) << c.gvcEnabled << " " << c.group;
    }
}

// Reserved characters in an id must not change the address: a slash becomes %2F, so the id stays
// one path piece. An id of two dots is written %2E%2E in the path, where plain dots mean the
// parent, but stays as it is in the query. Text outside ASCII is encoded byte by byte, and a space
// becomes %20.
TEST_F(ChannelRequestsTest, OutsideIdsAndTheTokenArePercentEncoded) {
    env.identity->setAccessToken("ab+c/d=");
    struct Case {
        std::string videoId, event;
        std::string path, trackingQuery;
    };
    for (const Case& c : std::vector<Case>{
             {"a/../b?x=1#f", "Q50&x=1", "/channel/1.2/content/videos/a%2F..%2Fb%3Fx%3D1%23f",
              "&id=a%2F..%2Fb%3Fx%3D1%23f&event=Q50%26x%3D1"},
             {"..", "END", "/channel/1.2/content/videos/%2E%2E", "&id=..&event=END"},
             {"\xc3\xa4 b", "", "/channel/1.2/content/videos/%C3%A4%20b", "&id=%C3%A4%20b&event="}}) {
        Outcome video, tracking;
        requests->getVideos(c.videoId, "ZuruzOv", text(video), failed(video));
        wait(video);
        const CloudRecord r = lastChannelRequest();
        EXPECT_EQ(r.path, c.path);
        // A bare + in a query is commonly read as a space, so the token's + has to be sent as %2B.
        EXPECT_EQ(r.query, DQ + "&accessToken=ab%2Bc%2Fd%3D");
        // The service hears the token as it was issued.
        EXPECT_EQ(r.queryParam("accessToken"), "ab+c/d=");
        requests->logTrackingEvent(c.videoId, c.event, done(tracking), failed(tracking));
        wait(tracking);
        EXPECT_EQ(lastChannelRequest().query, c.trackingQuery + "&accessToken=ab%2Bc%2Fd%3D");
    }
    // A playback query keeps its pieces; what a query may not hold is encoded.
    Outcome playback;
    // This argument is already a query, so its & and = stay. The space becomes %20 and the #
    // becomes %23. %41 is a valid escape and is left alone, while the % of %zz is not one and
    // becomes %25.
    requests->logVideoPlaybackStarted("a=1 2&b=%zz&c=%41#x", done(playback), failed(playback));
    wait(playback);
    EXPECT_EQ(lastChannelRequest().query, DQ + "&a=1%202&b=%25zz&c=%41%23x&accessToken=ab%2Bc%2Fd%3D");
}

TEST_F(ChannelRequestsTest, AnEmptyTokenStillEndsTheAddress) {
    // The test identity logs in when it holds none: make the login give "".
    lang::Ptr<qcs::Identity> empty(
        new localcloud::TestIdentity(env.cloud.address(), "app1", [] { return std::string(); }));
    lang::Ptr<ChannelRequests> withEmpty(new ChannelRequests(env.configuration, empty));
    Outcome o;
    // The parameter is sent even when its value is empty; the request is not held back on this
    // side.
    withEmpty->logTrackingEvent("v", "END", done(o), failed(o));
    wait(o);
    EXPECT_TRUE(o.failed);  // the service refuses it
    EXPECT_EQ(lastChannelRequest().query, "&id=v&event=END&accessToken=");
    // The fixture's destructor waits only for its own requests object, so this one is waited for
    // here.
    withEmpty->waitUntilIdle(std::chrono::seconds(60));
}

// A readable body without a numeric newItems counts as 0, and so does an empty body. A body that
// cannot be parsed goes to the failure callback instead. A fraction is cut off, 4.9 giving 4, and
// a negative number is passed on unchanged.
TEST_F(ChannelRequestsTest, TheNewContentCountIsANumberNewItemsOrZero) {
    const std::string route = "/channel/1.2/content/videos/new";
    struct Case {
        std::string body;
        std::optional<int> count;  // nullopt: the failure callback
    };
    for (const Case& c : std::vector<Case>{{R"({"newItems": 4})", 4},
                                           {R"({"newItems": "4"})", 0},
                                           {"{}", 0},
                                           // The engine's parser takes an object or an array only.
                                           {"null", std::nullopt},
                                           {"[4]", 0},
                                           {R"({"newItems": 4.9})", 4},
                                           {R"({"newItems": -2})", -2},
                                           {"", 0},
                                           {"not json", std::nullopt},
                                           {R"({"newItems": )", std::nullopt}}) {
        // Holds a single answer, which this round's request uses up. After the loop the service
        // itself answers again.
        env.cloud.script("GET", route, {ScriptedAnswer::code(200, c.body)});
        Outcome o;
        requests->getNewContentCount("0", count(o), failed(o));
        wait(o);
        EXPECT_EQ(o.failed, !c.count) << c.body;
        if (c.count) {
            EXPECT_EQ(o.count, *c.count) << c.body;
        }
    }
    // The service counts the videos published after the time stamp.
    env.channelService->setList("content", {{"content",
                                             {{{"id", "1"}, {"contentUrl", "u"}, {"published", 100}},
                                              {{"id", "2"}, {"contentUrl", "u"}, {"published", 300}}}}});
    Outcome o;
    // Of the videos published at 100 and 300, only the second is later than 200, so the count is
    // 1.
    requests->getNewContentCount("200", count(o), failed(o));
    wait(o);
    EXPECT_EQ(o.count, 1);
}

// Other codes of the 2xx range count as failures too, even 201 with a readable body.
TEST_F(ChannelRequestsTest, OnlyStatus200IsASuccessAndFailuresCallTheFailureOnce) {
    const std::string route = "/channel/1.2/content/videos";
    std::vector<std::pair<std::string, std::vector<ScriptedAnswer>>> cases = {
        {"201", {ScriptedAnswer::code(201, "{}")}}, {"204", {ScriptedAnswer::code(204)}},
        {"302", {ScriptedAnswer::code(302)}},      {"404", {ScriptedAnswer::code(404)}}};
    for (const auto& f : cloud_test::scriptedFailures()) cases.emplace_back(f.name, f.answers);
    for (const auto& [name, answers] : cases) {
        SCOPED_TRACE(name);
        env.cloud.script("GET", route, answers);
        cloud_test::TimeoutFor timeout(answers);
        // Counted, not flagged, because an Outcome could not show that a callback ran twice.
        int successes = 0, failures = 0;
        requests->getAllVideos("ZuruzOv", [&](const std::string&) { ++successes; }, [&] { ++failures; });
        ASSERT_TRUE(requests->waitUntilIdle(std::chrono::seconds(60)));
        // Being idle means that the workers are done, not that the callbacks have run. These
        // frames deliver them and would also bring out a surplus one.
        testing_support::pumpFrames(3);
        EXPECT_EQ(successes, 0);
        EXPECT_EQ(failures, 1);
        // Takes away answers the request did not use, so they cannot reach the next case.
        env.cloud.script("GET", route, {});
    }
    // Lists and notifications do not read the body: an unusable one is fine.
    env.cloud.script("GET", route, {ScriptedAnswer::code(200, "<html>")});
    Outcome o;
    requests->getAllVideos("ZuruzOv", text(o), failed(o));
    wait(o);
    EXPECT_FALSE(o.failed);
    EXPECT_EQ(o.text, "<html>");
}

TEST_F(ChannelRequestsTest, CallbacksRunOnTheMainThreadAfterTheCallReturns) {
    Outcome o;
    requests->logTrackingEvent("v", "END", done(o), failed(o));
    EXPECT_FALSE(o.done);
    ASSERT_TRUE(requests->waitUntilIdle(std::chrono::seconds(60)));
    // The worker has finished by now, yet it only queued the callback. Code that waits for idle
    // without pumping never sees a result.
    EXPECT_FALSE(o.done);  // until the deferred call queue runs
    wait(o);
    EXPECT_FALSE(o.failed);
}

// The locale comes from the view options if set, otherwise from the first preferred code,
// otherwise it is en_EN. It is percent-encoded like other outside text.
TEST_F(ChannelRequestsTest, TheFrontPageAddressCarriesTheLocaleAndTheToken) {
    struct Case {
        std::string optionsLocale;
        std::vector<std::string> preferred;
        std::string locale;
    };
    const std::string front = env.cloud.address() + "/channelfront/1.2/cinemaPanel?" + DQ + "&locale=";
    for (const Case& c : std::vector<Case>{{"fi", {"de_DE"}, "fi"}, {"", {"de_DE", "fr_FR"}, "de_DE"},
                                           {"", {}, "en_EN"}, {"a&b", {}, "a%26b"}}) {
        env.locale->codes = c.preferred;
        // The current options are changed and put back, not built anew, so width and height
        // survive and the device part still matches.
        channel::ChannelViewOptions options = env.configuration->getViewOptions();
        options.locale = c.optionsLocale;
        env.configuration->setViewOptions(options);
        Outcome o;
        // The local string front hides the fixture's method of that name, hence this->.
        requests->getChannelFrontUrl(this->front(o), failed(o));
        wait(o);
        EXPECT_EQ(o.text, front + c.locale + "&accessToken=" + token());
        EXPECT_EQ(o.token, token());  // the same token, not encoded
    }
    // Only an address is made: the front page is the web view's to load.
    EXPECT_TRUE(env.cloud.journal("/channelfront/").empty());
    // A login that fails is a failure.
    lang::Ptr<qcs::Identity> refusing(new localcloud::TestIdentity(
        env.cloud.address(), "app1", []() -> std::string { throw qcs::CloudServiceException("no login", 401); }));
    lang::Ptr<ChannelRequests> other(new ChannelRequests(env.configuration, refusing));
    Outcome o;
    other->getChannelFrontUrl(this->front(o), failed(o));
    wait(o);
    // The login's exception does not reach the caller; it is turned into the failure callback.
    EXPECT_TRUE(o.failed);
    other->waitUntilIdle(std::chrono::seconds(60));
}

TEST_F(ChannelRequestsTest, AWorkerKeepsTheRequestsAliveAfterTheOwnerLetsGo) {
    // The answer takes 300 ms, so the request is still under way when the block below drops the
    // test's only reference to the object.
    env.cloud.script("GET", "/channel/1.2/analytics/trackingEvent", {ScriptedAnswer::slow(std::chrono::milliseconds(300))});
    Outcome o;
    {
        lang::Ptr<ChannelRequests> owned(new ChannelRequests(env.configuration, env.identity));
        owned->logTrackingEvent("v", "END", done(o), failed(o));
    }
    wait(o);
    EXPECT_FALSE(o.failed);
}

TEST_F(ChannelRequestsTest, RequestsStartedTogetherAllAnswer) {
    // Sized before the first request and not resized afterwards: the callbacks refer to the
    // elements, and growing the vector would move them.
    std::vector<Outcome> outcomes(8);
    for (size_t i = 0; i < outcomes.size(); ++i)
        requests->logTrackingEvent("v" + std::to_string(i), "Q25", done(outcomes[i]), failed(outcomes[i]));
    ASSERT_TRUE(pumpUntil([&] {
        for (const Outcome& o : outcomes)
            if (!o.done) return false;
        return true;
    }, std::chrono::seconds(60)));
    for (const Outcome& o : outcomes) EXPECT_FALSE(o.failed);
    // Exactly one record for each request, so none was lost, merged or sent twice.
    EXPECT_EQ(env.cloud.journal("/channel/1.2/analytics/trackingEvent").size(), outcomes.size());
}

}  // namespace
