/*
 * Exercises the service manager with scripted services: registration through configure, the
 * request queue, and the passing on of URLs and activation. Requests run one at a time; each goes
 * to the named services, collects one response per name and calls its completion once with the
 * whole list. Tests set the service classes first, then configure, then send. Services answer at
 * once or, when deferred, on answer(), which lets a test stop in the middle of the queue.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "cloud/social/SocialGetUserProfileRequest.h"
#include "cloud/social/SocialServiceManager.h"
#include "cloud/social/SocialSharingRequest.h"
#include "cloud/social/tests/ScriptedSocialService.h"
#include "testing/LogCapture.h"

namespace {

using namespace social;
using social_test::ScriptedSocialService;
using Responses = std::vector<SocialServiceResponse>;

class SocialServiceManagerTest : public ::testing::Test {
protected:
    // Empties the class lists of the five services, so that configure can register only what a
    // test installs.
    SocialServiceManagerTest() {
        for (SocialService value : {FACEBOOK, WEIBO, TWITTER, PLATFORM, KAKAOTALK}) manager.setServiceClasses(value, {});
    }

    // Replaces the class list of one service with a single scripted class. Call it before
    // configure, which is where the service gets created. The returned pointer is the same object
    // the manager will use, so a test can script it and read its records.
    std::shared_ptr<ScriptedSocialService> install(SocialService value, const std::string& name, bool available = true,
                                                   int* created = nullptr) {
        auto service = std::make_shared<ScriptedSocialService>(name);
        manager.setServiceClasses(value, {ScriptedSocialService::classOf(service, available, created)});
        return service;
    }

    std::shared_ptr<const SocialServiceRequest> request = std::make_shared<SocialSharingRequest>();
    SocialServiceManager manager;
};

TEST_F(SocialServiceManagerTest, ConfigureRegistersOnceAndOnlyAvailableServices) {
    int facebookMade = 0;
    int gameCenterMade = 0;
    install(FACEBOOK, "Facebook", true, &facebookMade);
    install(PLATFORM, "Platform", false, &gameCenterMade);
    // Facebook is named twice here and again in the next call, yet its create may run only once.
    // The unavailable service must not be created at all.
    manager.configure({FACEBOOK, FACEBOOK, PLATFORM});
    manager.configure({FACEBOOK});
    EXPECT_EQ(facebookMade, 1);
    EXPECT_EQ(gameCenterMade, 0);
    EXPECT_EQ(manager.numOfServices(), 1u);
    EXPECT_EQ(manager.serviceNames(), std::vector<std::string>{"Facebook"});
    EXPECT_TRUE(manager.socialServiceForName("Facebook"));
    EXPECT_FALSE(manager.socialServiceForName("Platform"));
}

TEST_F(SocialServiceManagerTest, ThePlaceholderIsNeverRegistered) {
    SocialServiceManager real;  // with the build's own classes
    real.configure({KAKAOTALK});
    EXPECT_EQ(real.numOfServices(), 0u);
    EXPECT_FALSE(real.socialServiceForName("KakaoTalk"));
}

TEST_F(SocialServiceManagerTest, TheLastOthersOrUnknownValueDecidesOthers) {
    // Each row is two configure calls on one manager and the flag expected afterwards. Within a
    // list the last value that isn't a service wins: OTHERS followed by the unknown 9 ends as
    // false.
    const struct {
        std::vector<SocialService> first, second;
        bool enabled;
    } cases[] = {
        {{OTHERS}, {NONE}, false},
        {{NONE}, {OTHERS}, true},
        {{OTHERS}, {}, true},                    // an empty list changes nothing
        {{OTHERS, static_cast<SocialService>(9)}, {}, false},
        {{OTHERS}, {FACEBOOK, PLATFORM}, true},  // services leave it alone
    };
    for (const auto& c : cases) {
        // A new manager for each row, since the flag outlasts a configure call and would leak into
        // the next row.
        SocialServiceManager m;
        for (SocialService value : {FACEBOOK, PLATFORM}) m.setServiceClasses(value, {});
        m.configure(c.first);
        m.configure(c.second);
        EXPECT_EQ(m.isOtherEnabled(), c.enabled);
    }
}

TEST_F(SocialServiceManagerTest, WeiboPrefersTheClientPackageAndChecksTheRegistryFirst) {
    auto package = std::make_shared<ScriptedSocialService>("Weibo");
    auto system = std::make_shared<ScriptedSocialService>("Weibo");
    int packageMade = 0;
    int systemMade = 0;
    // The list is in order of preference. The first class is unavailable and is passed over
    // without being created, so the second is used. The repeated WEIBO then finds the name
    // registered and creates nothing more.
    manager.setServiceClasses(WEIBO, {ScriptedSocialService::classOf(package, false, &packageMade),
                                      ScriptedSocialService::classOf(system, true, &systemMade)});
    manager.configure({WEIBO, WEIBO});
    EXPECT_EQ(packageMade, 0);
    EXPECT_EQ(systemMade, 1);
    EXPECT_EQ(manager.socialServiceForName("Weibo"), system);
}

TEST_F(SocialServiceManagerTest, UnknownThenKnownServiceAnswersInOrder) {
    auto known = install(FACEBOOK, "Facebook");
    manager.configure({FACEBOOK});
    std::vector<Responses> calls;
    // An unknown name doesn't fail the whole request. It gets its own response, with the name as
    // error domain, and the known service is still asked; one completion delivers both.
    manager.startRequest(request, {"Nowhere", "Facebook"}, [&](const Responses& r) { calls.push_back(r); });
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 2u);
    EXPECT_EQ(calls[0][0].serviceName, "Nowhere");
    ASSERT_TRUE(calls[0][0].error);
    EXPECT_EQ(calls[0][0].error->domain, "Nowhere");
    EXPECT_EQ(calls[0][0].error->code, ERROR_UNSUPPORTED_SERVICE);
    EXPECT_EQ(calls[0][1].serviceName, "Facebook");
    EXPECT_FALSE(calls[0][1].error);
    EXPECT_EQ(known->requests.size(), 1u);
    EXPECT_TRUE(manager.pendingRequests().empty());
}

TEST_F(SocialServiceManagerTest, QueuedRequestsRunOneAfterAnother) {
    auto slow = install(FACEBOOK, "Facebook");
    slow->deferred = true;
    manager.configure({FACEBOOK});
    std::vector<std::string> done;
    manager.startRequest(request, {"Facebook"}, [&](const Responses&) { done.push_back("first"); });
    // Only unknown names: would answer at once, but waits for the first.
    manager.startRequest(request, {"Nowhere", "Elsewhere"}, [&](const Responses& r) {
        EXPECT_EQ(r.size(), 2u);
        done.push_back("second");
    });
    manager.startRequest(request, {"Facebook"}, [&](const Responses&) { done.push_back("third"); });
    EXPECT_EQ(slow->requests.size(), 1u);
    // The running request stays in the queue until it has finished, so it counts along with the
    // two that wait.
    EXPECT_EQ(manager.pendingRequests().size(), 3u);
    EXPECT_TRUE(done.empty());

    slow->answer();  // the first completes, the second runs inside, then the third starts
    EXPECT_EQ(done, (std::vector<std::string>{"first", "second"}));
    // The service has seen the first and third requests. The second named only unknown services
    // and was answered without it.
    EXPECT_EQ(slow->requests.size(), 2u);
    slow->answer();
    EXPECT_EQ(done, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(manager.pendingRequests().empty());
}

// A handler that starts the next request while its own completes: the new
// one waits until the finished one has left the queue, then runs.
TEST_F(SocialServiceManagerTest, AHandlerMayQueueTheNextRequest) {
    install(FACEBOOK, "Facebook");
    manager.configure({FACEBOOK});
    int rounds = 0;
    // The function captures itself by reference and must therefore outlive every round. It does,
    // since the scripted service answers inside startRequest.
    std::function<void(const Responses&)> again = [&](const Responses& r) {
        EXPECT_EQ(r.size(), 1u);
        // The first request comes from the test and 199 more from here, which makes 200
        // completions.
        if (++rounds < 200) manager.startRequest(request, {"Facebook"}, again);
    };
    manager.startRequest(request, {"Facebook"}, again);
    EXPECT_EQ(rounds, 200);
    EXPECT_TRUE(manager.pendingRequests().empty());
}

// A completion that throws is the caller's fault, but the requests queued
// behind it still run, whether it ran first or was started by the queue.
TEST_F(SocialServiceManagerTest, AThrowingCompletionDoesNotHoldUpTheQueue) {
    testing_support::LogCapture log;
    auto slow = install(FACEBOOK, "Facebook");
    slow->deferred = true;
    manager.configure({FACEBOOK});
    std::vector<std::string> done;
    // Makes a completion that notes its name and then throws. The name is captured by copy because
    // the completion runs after this factory has returned.
    auto throwing = [&](const char* name) {
        return [&done, name](const Responses&) {
            done.push_back(name);
            throw std::runtime_error("the caller broke");
        };
    };
    manager.startRequest(request, {"Facebook"}, throwing("first"));
    manager.startRequest(request, {"Nowhere"}, throwing("second"));  // runs inside the first's end
    manager.startRequest(request, {"Facebook"}, [&](const Responses&) { done.push_back("third"); });
    // The exception must not come out of answer(), as it would end the test here. The manager logs
    // its text instead, which is checked last.
    slow->answer();
    EXPECT_EQ(done, (std::vector<std::string>{"first", "second"}));
    ASSERT_EQ(slow->pending.size(), 1u);  // the third was sent
    slow->answer();
    EXPECT_EQ(done, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(manager.pendingRequests().empty());
    EXPECT_TRUE(log.contains("the caller broke"));
}

TEST_F(SocialServiceManagerTest, EveryNameCountsOnceAndNoNamesCompleteAtOnce) {
    auto faulty = install(FACEBOOK, "Facebook");
    // Each request to this service is answered twice, so two mentions of it could bring four
    // responses. The completion must still get two, one per name. A request without names
    // completes with an empty list.
    faulty->answersPerRequest = 2;
    manager.configure({FACEBOOK});
    std::vector<size_t> sizes;
    manager.startRequest(request, {"Facebook", "Facebook"}, [&](const Responses& r) { sizes.push_back(r.size()); });
    manager.startRequest(request, {}, [&](const Responses& r) { sizes.push_back(r.size()); });
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 0}));
    EXPECT_TRUE(manager.pendingRequests().empty());
}

TEST_F(SocialServiceManagerTest, OpenedUrlsAndActivationReachEveryService) {
    auto first = install(FACEBOOK, "Facebook");
    auto second = install(PLATFORM, "Platform");
    manager.configure({FACEBOOK, PLATFORM});
    first->handlesUrls = true;
    AppLinkData link;
    // The result is true if one of the services took the URL, but the search doesn't stop there:
    // both are asked, and the link data is passed along to each.
    EXPECT_TRUE(manager.onOpenUrl(Url::parse("fb1://x"), &link));
    EXPECT_EQ(first->openedUrls, std::vector<std::string>{"fb1://x"});
    EXPECT_EQ(second->openedUrls, std::vector<std::string>{"fb1://x"});  // asked after the first took it
    EXPECT_EQ(link.value, "Facebook");
    first->handlesUrls = false;
    // Neither a missing URL nor missing link data is an error; with no taker the answer is just
    // false.
    EXPECT_FALSE(manager.onOpenUrl(std::nullopt, nullptr));

    manager.onActivate(true);
    manager.onActivate(false);
    EXPECT_EQ(first->activations, (std::vector<bool>{true, false}));
    EXPECT_EQ(second->activations, (std::vector<bool>{true, false}));
}

TEST(SocialServiceManagerClass, ClientSecretGoesOnlyToThePlaceholder) {
    testing_support::LogCapture log;
    SocialServiceManager::setClientSecret("s3cret", "KakaoTalk");
    EXPECT_TRUE(log.contains("Dummy Implementation for setClientSecret"));
    SocialServiceManager::setClientSecret("s3cret", "Facebook");
    EXPECT_TRUE(log.contains("SocialServiceManager - unsupported service Facebook to setClientSecret"));
    // Neither the accepted nor the refused call may write the secret itself to the log.
    EXPECT_FALSE(log.contains("s3cret"));
    EXPECT_EQ(SocialServiceManager::sharedInstance(), SocialServiceManager::sharedInstance());
}

TEST_F(SocialServiceManagerTest, AManagerReleasedDuringARequestIsNotUsedByItsLateAnswers) {
    auto first = std::make_shared<ScriptedSocialService>("Facebook");
    auto second = std::make_shared<ScriptedSocialService>("Twitter");
    first->deferred = true;
    second->deferred = true;
    int handled = 0;
    {
        // Separate from the fixture's manager so that it can be destroyed early. At the end of the
        // block one request is waiting for two services and another is queued behind it.
        auto gone = std::make_unique<SocialServiceManager>();
        for (SocialService value : {WEIBO, PLATFORM, KAKAOTALK}) gone->setServiceClasses(value, {});
        gone->setServiceClasses(FACEBOOK, {ScriptedSocialService::classOf(first, true, nullptr)});
        gone->setServiceClasses(TWITTER, {ScriptedSocialService::classOf(second, true, nullptr)});
        gone->configure({FACEBOOK, TWITTER});
        gone->startRequest(request, {"Facebook", "Twitter"}, [&](const Responses&) { ++handled; });
        gone->startRequest(request, {"Facebook"}, [&](const Responses&) { ++handled; });
    }
    // The services outlive the manager and answer now: nothing of it is touched.
    first->answer();
    second->answer();
    // Neither the destruction nor the late answers may run a completion, for the request underway
    // or for the queued one.
    EXPECT_EQ(handled, 0);
}

}  // namespace
