/*
 * Checks the cached friend lists: how they fill from the account's friends and from a connected
 * network, when the change callback runs, and how they are saved to and read from a file named
 * after the public account id. Most steps make a HalvernFriends and a store on top of it, pump
 * events until the lists or the change count move, and then look at lists, requests and file.
 * Merging, file naming and a failing save are tested on HalvernFriendsStoreImpl directly, where no
 * answer has to be awaited. The service is given to the store as a plain pointer, so each test
 * makes the service first.
 */
#include <gtest/gtest.h>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud/core/LocalStorage.h"
#include "cloud/identity/HalvernFriends.h"
#include "cloud/identity/HalvernFriendsStore.h"
#include "cloud/identity/HalvernFriendsStoreImpl.h"
#include "cloud/identity/tests/FriendsFixture.h"
#include "engine/io/FileSystem.h"
#include "engine/lang/event/Events.h"
#include "engine/util/JSON.h"

namespace {

using friends_test::FriendsFixture;
using friends_test::ScriptedSocialManager;
using localcloud::ScriptedAnswer;
using qcs::HalvernSocialNetworkProfile;
using qcs::friends::HalvernFriends;
using qcs::friends::HalvernFriendsStore;
using qcs::friends::HalvernFriendsStoreImpl;

const qcs::SocialNetwork FACEBOOK = qcs::SOCIAL_NETWORK_FACEBOOK;
// "halvern_friends_store_" and "player-1" in hex.
const char* const kFile = "halvern_friends_store_706c617965722d31";

// The account's one friend, player-2, carries the Facebook id fb-a, while the network lists fb-a
// and fb-b. So fb-a is where the two sources are merged, and fb-b must stay in the network's list
// alone.
class FriendsStoreTest : public FriendsFixture {
protected:
    FriendsStoreTest() {
        identityService().setFriends("account-1", nlohmann::json::parse(R"([
            {"id": "player-2", "socialNetworks": [{"networkId": "fb-a", "provider": "facebook"}]}])"));
        auto& facebook = social.network(social::FACEBOOK);
        // The store asks for full records (type 1); the connect only uses the ids.
        facebook.friends.friends = {ScriptedSocialManager::user("fb-a", "Alice"),
                                    ScriptedSocialManager::user("fb-b", "", "https://pictures.example/b", "bob")};
    }

    std::unique_ptr<HalvernFriends> service(const std::vector<qcs::SocialNetwork>& networks = {}) {
        return std::make_unique<HalvernFriends>(identity.get(), &social, networks);
    }
    // The callback counts into the fixture, so stores made in the same test share one count.
    std::unique_ptr<HalvernFriendsStore> store(HalvernFriends& friends) {
        return std::make_unique<HalvernFriendsStore>(&friends, &social, [this] { ++changes; });
    }
    void connectFacebook(HalvernFriends& friends) {
        bool done = false;
        friends.connect(
            FACEBOOK, [&](qcs::SocialNetwork, const HalvernSocialNetworkProfile&) { done = true; },
            [&](qcs::SocialNetwork, qcs::friends::ConnectError) {
                ADD_FAILURE() << "connect failed";
                done = true;
            });
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return done; }));
    }
    size_t friendListRequests() {
        size_t n = 0;
        // The upload of friend ids is a POST to this same path, so the method has to be checked.
        for (const auto& r : cloud.journal("/identity/2.0/friends")) n += r.method == "GET";
        return n;
    }
    std::string rawFile(const std::string& name) {
        // Reads the bytes past LocalStorage, as they are on disk. A file that cannot be opened
        // gives an empty string.
        std::ifstream in(appData.file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    int changes = 0;
};

TEST_F(FriendsStoreTest, AConnectRefreshesMergesAndSavesAndANewStoreReadsTheSameLists) {
    auto friends = service();
    auto first = store(*friends);
    // No networks configured: the account's friends only, and no change call.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return first->getFriends().count("player-2") == 1; }));
    // Gives a late change call the chance to show before the count is checked.
    settle();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(io::fileExists(appData.file(kFile)));

    cloud.clearJournal();
    connectFacebook(*friends);
    // Waits for the first change call; the settle and the second check then show that the connect
    // causes one call and not several.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return changes == 1; }));
    settle();
    EXPECT_EQ(changes, 1);
    // The connect, then the store's refresh of the account's friends.
    EXPECT_EQ(requestLines(), (std::vector<std::string>{
                                  "POST /identity/2.0/external/connect", "POST /identity/2.0/friends",
                                  "GET /identity/3.0/profile/own", "GET /identity/2.0/friends",
                                  "POST /identity/2.0/profile/search"}));
    // The store's own request to network 1 for full records, apart from the connect's request for
    // ids.
    EXPECT_NE(std::find(social.calls.begin(), social.calls.end(), "friends 1 type 1"), social.calls.end());

    // A copy, because it is compared below with what the second store reads.
    const HalvernFriendsStore::Friends list = first->getFriends();
    ASSERT_EQ(list.size(), 1u);
    const HalvernSocialNetworkProfile& merged = list.at("player-2").socialNetworkProfiles.at(0);
    // The name comes from the network's list; the derived picture stays.
    EXPECT_EQ(merged.name, "Alice");
    EXPECT_EQ(merged.avatarUrl, qcs::socialNetworkAvatarUrl(FACEBOOK, "fb-a"));
    // From here on the name social means this list and hides the fixture's manager; store() still
    // passes the manager.
    const HalvernFriendsStore::SocialNetworkFriends social = first->getSocialNetworkFriends();
    EXPECT_EQ(social.at(FACEBOOK).at("fb-a"),
              HalvernSocialNetworkProfile(FACEBOOK, "fb-a", qcs::socialNetworkAvatarUrl(FACEBOOK, "fb-a"), "Alice"));
    // The user has no name, so the user name bob takes its place, and the picture the network gave
    // is kept instead of a derived one.
    EXPECT_EQ(social.at(FACEBOOK).at("fb-b"), HalvernSocialNetworkProfile(FACEBOOK, "fb-b", "https://pictures.example/b", "bob"));

    // Encrypted on disk.
    const std::string raw = rawFile(kFile);
    // Needed because the two searches below would also find nothing in an empty file.
    EXPECT_FALSE(raw.empty());
    EXPECT_EQ(raw.find("Alice"), std::string::npos);
    EXPECT_EQ(raw.find("player-2"), std::string::npos);

    // A new store reads the file when it is made, before any answer.
    auto second = store(*friends);
    EXPECT_EQ(second->getFriends(), list);
    EXPECT_EQ(second->getSocialNetworkFriends(), social);
    // What it holds is the record form: the avatar assets are not part of it.
    qcs::LocalStorage storage(kFile);
    util::JSON document;
    document.parse(storage.getContent());
    // The 36 characters reach just past the first id: 12 for the opening of the friends array, 13
    // for the accountId key with its brace and colon, 11 for the quoted id and its comma.
    EXPECT_EQ(document.toString(0).substr(0, 36), R"({"friends":[{"accountId":"player-2",)");
}

TEST_F(FriendsStoreTest, ARefreshBeforeTheServiceIsInitialisedIsNotRepeated) {
    // The Facebook check is still running when the store is made.
    auto friends = service({FACEBOOK});
    // The case exists only while the check is running, so the test ends here if it is already
    // over.
    ASSERT_FALSE(friends->isInitialized());
    auto cache = store(*friends);
    // The check connects Facebook; only that connect's refresh asks.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return changes == 1; }));
    settle();
    EXPECT_TRUE(friends->isInitialized());
    // A count of 2 would mean that the refresh wanted when the store was made had been kept and
    // sent as well.
    EXPECT_EQ(friendListRequests(), 1u);
}

TEST_F(FriendsStoreTest, AChangeOfAccountReplacesTheListsWithThatAccountsFile) {
    auto friends = service();
    auto cache = store(*friends);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return cache->getFriends().size() == 1; }));
    settle();

    // Another account logs in; its friend list cannot be had yet.
    identityService().putProfile("account-1", {{"accountId", "account-1"}, {"publicAccountId", "player-9"}});
    // The account id is still account-1; only the public id became player-9. That is enough for a
    // change, since the file name is made from the public id.
    identity->getIdentityLevel2()->refreshUserProfile();
    cloud.script("GET", "/identity/2.0/friends", {ScriptedAnswer::code(503, "busy")});
    // The event carries no id, so the refreshed profile has to be in place before it is posted.
    lang::event::post(qcs::HalvernIdentity::LOGGED_IN);
    settle();
    // One request from the first fill and one after the login event. The second gets the 503, so
    // nothing can refill the lists before they are checked.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return friendListRequests() == 2; }));
    settle();
    EXPECT_TRUE(cache->getFriends().empty());
    EXPECT_TRUE(cache->getSocialNetworkFriends().empty());
    // The first account's file is as it was; the new one got none of it.
    EXPECT_NE(qcs::LocalStorage(kFile).getContent().find("player-2"), std::string::npos);
    EXPECT_EQ(qcs::LocalStorage("halvern_friends_store_706c617965722d39").getContent().find("player-2"),
              std::string::npos);
}

TEST_F(FriendsStoreTest, ACacheThatDoesNotReadIsReplacedAndOneThatCannotBeWrittenIsReported) {
    {
        // The inner block closes the stream, so the bytes are on disk before the store opens the
        // file.
        std::ofstream garbage(appData.file(kFile), std::ios::binary);
        garbage << "not an encrypted cache at all";
    }
    auto friends = service();
    auto cache = store(*friends);
    EXPECT_TRUE(cache->getFriends().empty());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return cache->getFriends().size() == 1; }));
    settle();
    // This store lives only for the one expression and nothing is pumped, so the friend it has
    // must come from the rewritten file.
    EXPECT_EQ(store(*friends)->getFriends().size(), 1u);

    // A folder where the file belongs: no save, no crash, false.
    io::removeFile(appData.file(kFile));
    // A folder under the file's name makes opening it for writing fail.
    io::createDirectory(appData.file(kFile), false);
    HalvernFriendsStoreImpl impl(friends.get(), &social, {});
    impl.load();
    EXPECT_FALSE(impl.save());
    // The failed save must not have removed or replaced what stood in its way.
    EXPECT_TRUE(io::isDirectory(appData.file(kFile)));
}

TEST_F(FriendsStoreTest, MergingAndFileNames) {
    auto friends = service();
    HalvernFriendsStoreImpl impl(friends.get(), &social, {});
    const auto weibo = qcs::SOCIAL_NETWORK_SINAWEIBO;
    const auto gamecenter = qcs::SOCIAL_NETWORK_GAMECENTER;
    impl.addSocialNetworkFriend(FACEBOOK, ScriptedSocialManager::user("f1", "First"));
    // The same uid replaces the entry as a whole: the name First is gone although the new record
    // has only a user name.
    impl.addSocialNetworkFriend(FACEBOOK, ScriptedSocialManager::user("f1", "", "", "later"));  // later wins
    impl.addSocialNetworkFriend(weibo, ScriptedSocialManager::user("w1", "Weibo One"));
    impl.addSocialNetworkFriend(gamecenter, ScriptedSocialManager::user("g1", "Gee", "https://pictures.example/g1"));
    impl.addSocialNetworkFriend(gamecenter, ScriptedSocialManager::user("g2", "No Picture"));
    const auto& cached = impl.getSocialNetworkFriends();
    EXPECT_EQ(cached.at(FACEBOOK).at("f1"),
              HalvernSocialNetworkProfile(FACEBOOK, "f1", qcs::socialNetworkAvatarUrl(FACEBOOK, "f1"), "later"));
    // Facebook and Weibo entries without a picture get a derived address; a Game Center entry
    // stays without one.
    EXPECT_FALSE(cached.at(weibo).at("w1").avatarUrl.empty());
    EXPECT_EQ(cached.at(gamecenter).at("g2").avatarUrl, "");

    util::JSON document;
    // Account x appears twice and the second record wins. Its four profiles cover both fields
    // blank, both filled, a uid the cache does not have, and a known uid under another network.
    document.parse(R"({"friends": [
        {"accountId": "x", "nickName": "old"},
        {"accountId": "x", "nickName": "new", "socialNetworkProfiles": [
            {"socialNetwork": 3, "uid": "g1", "avatarUrl": "", "name": ""},
            {"socialNetwork": 3, "uid": "g2", "avatarUrl": "https://kept", "name": "Kept"},
            {"socialNetwork": 3, "uid": "g9", "avatarUrl": "", "name": ""},
            {"socialNetwork": 1, "uid": "g1", "avatarUrl": "", "name": ""}]}]})");
    // The document holds no network friends, so those added above have to survive the load;
    // otherwise g1 below could not be completed.
    impl.fromJson(document);
    impl.completeFriendProfiles();
    const auto& profiles = impl.getFriends().at("x").socialNetworkProfiles;
    EXPECT_EQ(impl.getFriends().at("x").nickName, "new");
    ASSERT_EQ(profiles.size(), 4u);
    EXPECT_EQ(profiles[0], HalvernSocialNetworkProfile(gamecenter, "g1", "https://pictures.example/g1", "Gee"));
    // Only blank fields are filled, so Kept is not replaced by the cached name No Picture.
    EXPECT_EQ(profiles[1], HalvernSocialNetworkProfile(gamecenter, "g2", "https://kept", "Kept"));
    EXPECT_EQ(profiles[2], HalvernSocialNetworkProfile(gamecenter, "g9", "", ""));
    // Another network's uid does not match.
    EXPECT_EQ(profiles[3], HalvernSocialNetworkProfile(FACEBOOK, "g1", "", ""));

    // No text of the server's becomes a path.
    EXPECT_EQ(HalvernFriendsStoreImpl::fileNameFor(""), "halvern_friends_store_");
    // Each byte becomes two hex digits: 2e, 2e, 2f and 78 for the two dots, the slash and the x.
    EXPECT_EQ(HalvernFriendsStoreImpl::fileNameFor("../x"), "halvern_friends_store_2e2e2f78");
    // As hex this id would take 2000 characters, so a long id is named by its SHA-1 instead, which
    // has 40 hex digits whatever the length. The letters s and h are no hex digits, so the two
    // kinds of name cannot meet.
    const std::string longName = HalvernFriendsStoreImpl::fileNameFor(std::string(1000, '/'));
    EXPECT_EQ(longName.rfind("halvern_friends_store_sha1-", 0), 0u);
    EXPECT_EQ(longName.size(), std::string("halvern_friends_store_sha1-").size() + 40);
}

}  // namespace
