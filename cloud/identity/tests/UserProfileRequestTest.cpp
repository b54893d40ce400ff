/*
 * Tests the profile search and the avatar requests of UserProfileRequest against a local cloud
 * that journals each request and can be scripted to fail. The fixture moves the cache root into a
 * temporary folder, makes an identity and stores two players. Search tests read the users or the
 * exception from the call itself and then look at the journal. Avatar answers come through
 * callbacks, so those tests pump the event queue until the shared Answers record has what they
 * expect. Where extra answers would be a mistake, they settle once more before counting.
 */
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/identity/UserProfileRequest.h"
#include "cloud/identity/tests/AccountTestSupport.h"
#include "engine/io/AppFolders.h"
#include "testing/TempDir.h"
#include "testing/cloud/ContentService.h"

namespace {

using localcloud::ContentService;
using localcloud::ScriptedAnswer;
using nlohmann::json;
using qcs::UserProfileRequest;

const char* const kSearch = "/identity/2.0/profile/search";

// What the avatar callbacks of one request received, in order.
struct Answers {
    std::vector<std::string> calls;
};

class UserProfileRequestTest : public account_test::AccountTest {
protected:
    // The old cache root is saved in the initialiser, before the body replaces it. The identity is
    // made only after that, so whatever it caches goes to the temporary folder.
    UserProfileRequestTest() : m_savedRoot(io::getCacheRoot()) {
        io::setCacheRoot(cacheRoot.path() + "/");
        id = identity();
        identityService().putProfile("a", player("pa", "Ann"));
        identityService().putProfile("b", player("pb", "Bob"));
    }
    ~UserProfileRequestTest() override {
        // Pumps the queue while the temporary root is still set, then puts the old root back for
        // the tests that follow.
        testing_support::pumpUntil([] { return true; });
        io::setCacheRoot(m_savedRoot);
    }

    // The private and public ids differ on purpose: for "pa" the accountId is "secret-pa". A
    // search that filled HalvernUser from the wrong field would therefore fail the comparison with
    // "pa".
    static json player(const std::string& publicId, const std::string& nick) {
        return {{"accountId", "secret-" + publicId}, {"publicAccountId", publicId}, {"personal", {{"nickName", nick}}}};
    }

    std::string url(const std::string& name) { return cloud.address() + ContentService::path(name); }

    // Both callbacks hold the record by shared pointer, so they stay valid even if they outlive
    // the request object. Entries read like "first ok <path>" or "a failed -1 <message>", which
    // lets one string comparison check who was answered, how, and in what order.
    static UserProfileRequest::getAvatarRequestCallbacks recordInto(const std::shared_ptr<Answers>& answers,
                                                                   const std::string& who) {
        return {[answers, who](const std::string& path) { answers->calls.push_back(who + " ok " + path); },
                [answers, who](int code, const std::string& message) {
                    answers->calls.push_back(who + " failed " + std::to_string(code) + " " + message);
                }};
    }

    // Declared before the identity, so it is destroyed after it: the folder outlives the object
    // that may use it.
    testing_support::TempDir cacheRoot;
    std::unique_ptr<qcs::HalvernIdentity> id;

private:
    std::string m_savedRoot;
};

TEST_F(UserProfileRequestTest, ASearchSendsEveryIdInOrderAndReadsThePublicProfiles) {
    UserProfileRequest request(id->getIdentityLevel2());
    // "nobody" matches no stored player and is left out of the result without an error, so three
    // ids give two users. They come in the order asked, Bob before Ann, though Ann was stored
    // first.
    const std::vector<qcs::HalvernUser> users = request.searchUserProfiles({"pb", "nobody", "pa"});
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].accountId, "pb");
    EXPECT_EQ(users[0].nickName, "Bob");
    EXPECT_EQ(users[1].accountId, "pa");
    EXPECT_EQ(users[1].nickName, "Ann");
    const auto sent = cloud.journal(kSearch);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[0].body, "publicAccountId=pb&publicAccountId=nobody&publicAccountId=pa");
    // The account's own session authenticates it.
    const auto token = cloud.tokens().check(sent[0].header("X-Access-Token"), "access");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->subject, "account-1");

    cloud.clearJournal();
    // An empty list still makes one request, with an empty body, and gives an empty result.
    EXPECT_TRUE(request.searchUserProfiles({}).empty());
    ASSERT_EQ(cloud.journal(kSearch).size(), 1u);
    EXPECT_EQ(cloud.journal(kSearch)[0].body, "");
}

TEST_F(UserProfileRequestTest, ASearchThatFailsThrowsTheStatusAndTheAnswer) {
    // The session first, so that the scripts meet the search alone.
    id->getIdentity()->getAccessToken(0);
    std::vector<cloud_test::ScriptedFailure> failures = cloud_test::scriptedFailures();
    failures.push_back({"404", {ScriptedAnswer::code(404, "no such search")}, 404});
    failures.push_back({"202", {ScriptedAnswer::code(202, "later")}, 202});
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        // Drops what the previous round left over, so that each failure meets only its own
        // answers.
        cloud.clearScripts();
        cloud.script("POST", kSearch, failure.answers);
        cloud_test::TimeoutFor shortTimeout(failure.answers);
        UserProfileRequest request(id->getIdentityLevel2());
        try {
            request.searchUserProfiles({"pa"});
            // Reached only if the search returned normally. It records the failure without leaving
            // the loop, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const qcs::CloudServiceException& e) {
            EXPECT_EQ(e.getErrorCode(), failure.code);
            // The answer's text is the message.
            if (failure.code == 404 || failure.code == 202) {
                EXPECT_EQ(e.what(), failure.answers[0].body);
            }
        }
    }
    // Without an identity the search must report the same exception type, not dereference the null
    // pointer.
    UserProfileRequest withoutIdentity(nullptr);
    EXPECT_THROW(withoutIdentity.searchUserProfiles({"pa"}), qcs::CloudServiceException);
}

TEST_F(UserProfileRequestTest, RequestsForOneAvatarShareOneDownloadAndAreAnsweredInOrder) {
    content().put("ann.png", "ann's picture", "image/png");
    // Avatar requests work without an identity, so these tests pass none.
    UserProfileRequest request(nullptr);
    auto answers = std::make_shared<Answers>();
    request.requestAvatar(url("ann.png"), recordInto(answers, "first"));
    request.requestAvatar(url("ann.png"), recordInto(answers, "second"));
    // The count is of pictures being fetched, not of callers waiting: two requests for one URL
    // make one.
    EXPECT_EQ(request.pendingAvatarRequestCount(), 1u);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return answers->calls.size() >= 2; }));
    // Gives a surplus answer time to arrive, since the wait above ends as soon as there are two.
    settle();
    ASSERT_EQ(answers->calls.size(), 2u);
    // The cache path is not known beforehand, so it is cut from the first answer after the nine
    // characters of "first ok ". The next check then proves that the prefix was really there, and
    // the second answer must name the same file.
    const std::string path = answers->calls[0].substr(std::string("first ok ").size());
    EXPECT_EQ(answers->calls[0], "first ok " + path);
    EXPECT_EQ(answers->calls[1], "second ok " + path);
    EXPECT_EQ(testing_support::readFile(path), "ann's picture");
    EXPECT_EQ(cloud.journal("/content/").size(), 1u);
    EXPECT_EQ(request.pendingAvatarRequestCount(), 0u);

    // A later request of the same picture comes from the cache.
    cloud.clearJournal();
    request.requestAvatar(url("ann.png"), recordInto(answers, "third"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return answers->calls.size() >= 3; }));
    EXPECT_EQ(answers->calls[2], "third ok " + path);
    EXPECT_EQ(cloud.journal("/content/").size(), 0u);
}

TEST_F(UserProfileRequestTest, AFailedDownloadAnswersEveryWaitingRequest) {
    UserProfileRequest request(nullptr);
    auto answers = std::make_shared<Answers>();
    for (const auto& failure : cloud_test::scriptedFailures()) {
        // Pictures carry no token, and the cache has a time-out of its own.
        if (failure.code == 401 || failure.answers[0].delay.count() > 0) continue;
        SCOPED_TRACE(failure.name);
        answers->calls.clear();
        const std::string picture = url(std::string("broken-") + failure.name + ".png");
        // The picture does exist, so the failure can come only from the script. Its name differs
        // in each round, which keeps one round's requests apart from those of the next.
        content().put(std::string("broken-") + failure.name + ".png", "never seen");
        cloud.script("GET", "/content/*", failure.answers);
        request.requestAvatar(picture, recordInto(answers, "a"));
        request.requestAvatar(picture, recordInto(answers, "b"));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return answers->calls.size() >= 2; }));
        // Whatever status the script gave, both callers get the same code -1 and fixed text, in
        // the order they asked.
        EXPECT_EQ(answers->calls, (std::vector<std::string>{"a failed -1 Could not fetch avatar",
                                                            "b failed -1 Could not fetch avatar"}));
        cloud.clearScripts();
    }
}

TEST_F(UserProfileRequestTest, ADownloadNobodyAskedForChangesNothing) {
    UserProfileRequest request(nullptr);
    auto answers = std::make_shared<Answers>();
    content().put("waiting.png", "w");
    request.requestAvatar(url("waiting.png"), recordInto(answers, "w"));
    // Reports the end of a download by hand, once as success and once as failure, for a URL with
    // no request. Neither may answer or drop the one that waits for waiting.png.
    request.onAvatarDownloaded(url("other.png"), true);
    request.onAvatarDownloaded(url("other.png"), false);
    EXPECT_EQ(request.pendingAvatarRequestCount(), 1u);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !answers->calls.empty(); }));
    settle();
    ASSERT_EQ(answers->calls.size(), 1u);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(answers->calls[0].rfind("w ok ", 0), 0u);
}

TEST_F(UserProfileRequestTest, RequestsOfAnObjectThatWentAreNeverAnswered) {
    content().put("late.png", "late");
    auto answers = std::make_shared<Answers>();
    {
        UserProfileRequest request(nullptr);
        request.requestAvatar(url("late.png"), recordInto(answers, "gone"));
    }
    // Waits until the server has seen the download. Without this the test could pass merely
    // because nothing had been fetched yet.
    ASSERT_TRUE(cloud.waitForRequests(1, std::chrono::seconds(60)));
    settle();
    EXPECT_TRUE(answers->calls.empty());
}

// The friends side makes its searching objects on workers.
TEST_F(UserProfileRequestTest, ObjectsMadeAndDestroyedOnWorkersSearchInParallel) {
    id->getIdentity()->getAccessToken(0);
    std::vector<std::thread> workers;
    std::vector<size_t> found(4);
    for (size_t i = 0; i < found.size(); ++i)
        workers.emplace_back([&, i] {
            // Each worker has a request object of its own and writes only its own slot. The vector
            // is never resized meanwhile, so the slots need no lock, and the joins come before
            // they are read.
            UserProfileRequest request(id->getIdentityLevel2());
            found[i] = request.searchUserProfiles({"pa", "pb"}).size();
        });
    for (auto& w : workers) w.join();
    for (size_t n : found) EXPECT_EQ(n, 2u);
}

}  // namespace
