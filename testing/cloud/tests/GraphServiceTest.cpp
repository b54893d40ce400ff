/*
 * Runs the graph service in a local cloud and checks it as an app would see it: tokens, paged
 * friends, publishing, logins, pictures and a restart. The fixture registers users 1 and 2 and
 * holds a token for user 1, which get() and post() send as the bearer. graph() reaches the running
 * service in process, so a test can flip a setting such as setDeclinePublish() and see the effect
 * in the next HTTP reply.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "testing/TempDir.h"
#include "testing/cloud/GraphService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/tests/CloudClient.h"

using localcloud::GraphService;
using localcloud::LocalCloud;
using localcloud_test::call;
using localcloud_test::Reply;
using nlohmann::json;

namespace {

class GraphServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        cloud.addService(std::make_unique<GraphService>());
        cloud.start();
        // User 1 has five friends, though only 2 is registered, so friend ids need not belong to
        // known users. The empty set after them holds the permissions: user 1 starts with none,
        // which the publishing test relies on.
        graph().addUser({"1", "One", "one", {"2", "3", "4", "5", "6"}, {}, {}});
        graph().addUser({"2", "Two", "", {}, {}, {}});
        token = graph().issueToken("1");
    }

    GraphService& graph() { return cloud.service<GraphService>(); }
    std::string url(const std::string& path) const { return cloud.address() + path; }
    Reply get(const std::string& path, const std::string& bearer) {
        return call("GET", url(path), "", {"Authorization: Bearer " + bearer});
    }
    Reply post(const std::string& path, const std::string& form, const std::string& bearer) {
        return call("POST", url(path), form,
                    {"Authorization: Bearer " + bearer, "Content-Type: application/x-www-form-urlencoded"});
    }

    LocalCloud cloud;
    std::string token;
};

TEST_F(GraphServiceTest, EveryPlayerRouteWantsAToken) {
    for (const char* path : {"/graph/me", "/graph/me/friends", "/graph/me/frictionless_recipients"}) {
        EXPECT_EQ(call("GET", url(path)).status, 401) << path;
        EXPECT_EQ(get(path, "not-a-token").status, 401) << path;
        EXPECT_EQ(get(path, token).status, 200) << path;
    }
    for (const char* path : {"/graph/me/feed", "/graph/me/scores", "/graph/me/permissions", "/graph/dialog/apprequests"})
        EXPECT_EQ(post(path, "message=x", "nope").status, 401) << path;
    const Reply me = get("/graph/me", token);
    EXPECT_EQ(json::parse(me.body), json({{"id", "1"}, {"name", "One"}, {"username", "one"}}));
    const Reply unauthorized = get("/graph/me", "x");
    EXPECT_EQ(json::parse(unauthorized.body)["error"]["code"], 2);
    // Revoking comes last, because the checks above need the same token to be valid.
    graph().revokeToken(token);
    EXPECT_EQ(get("/graph/me", token).status, 401);
}

TEST_F(GraphServiceTest, FriendsComeInPagesThatNameTheNext) {
    // Five friends at two a page come as 2, 2 and 1, hence three pages. The last page has no
    // "paging", which ends the loop.
    graph().setPageSize(2);
    std::vector<std::string> ids;
    std::string next = "/graph/me/friends";
    int pages = 0;
    while (!next.empty()) {
        // The first address is a path that still needs the cloud's address in front; the links in
        // the replies are whole URLs and are followed as they come.
        const Reply page = call("GET", next.front() == '/' ? url(next) : next, "", {"Authorization: Bearer " + token});
        ASSERT_EQ(page.status, 200);
        const json body = json::parse(page.body);
        for (const json& f : body["data"]) ids.push_back(f["id"]);
        next = body.contains("paging") ? body["paging"]["next"].get<std::string>() : "";
        ++pages;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"2", "3", "4", "5", "6"}));
    EXPECT_EQ(pages, 3);
    // A limit in the query overrides the page size of 2, so all five come at once.
    EXPECT_EQ(json::parse(get("/graph/me/friends?limit=10", token).body)["data"].size(), 5u);
    // Numbers have to be refused as a whole: a parser that stopped at the first odd character
    // would read 1e3 as 1 and let it through.
    for (const char* bad : {"?limit=0", "?limit=5001", "?limit=x", "?after=-1", "?after=1e3"})
        EXPECT_EQ(get(std::string("/graph/me/friends") + bad, token).status, 400) << bad;
}

TEST_F(GraphServiceTest, PostsNeedThePublishPermissionUnlessDeclined) {
    EXPECT_EQ(post("/graph/me/feed", "message=hi", token).status, 403);
    // Declining makes the request for the permission itself fail, so user 1 still has none when
    // the switch is turned back.
    graph().setDeclinePublish(true);
    EXPECT_EQ(post("/graph/me/permissions", "permission=publish_actions&audience=friends", token).status, 403);
    graph().setDeclinePublish(false);
    const Reply granted = post("/graph/me/permissions", "permission=publish_actions&audience=friends", token);
    EXPECT_EQ(json::parse(granted.body)["granted"], json({"publish_actions"}));
    // The permission is granted by now, so this 400 is for the empty form and not for a missing
    // right.
    EXPECT_EQ(post("/graph/me/feed", "", token).status, 400);
    const Reply posted = post("/graph/me/feed", "message=hi&link=http%3A%2F%2Fx", token);
    // The attempts refused above with 403 and 400 used up no number: the first post kept is 1_1.
    EXPECT_EQ(json::parse(posted.body)["id"], "1_1");
    EXPECT_EQ(post("/graph/me/scores", "score=12x", token).status, 400);
    EXPECT_EQ(post("/graph/me/scores", "score=1200", token).status, 200);
    // The score is kept among the posts next to the feed message, while the refused 12x is not.
    // The fields below are in the order sent, with the link already decoded.
    ASSERT_EQ(graph().posts().size(), 2u);
    EXPECT_EQ(graph().posts()[0].fields,
              (std::vector<std::pair<std::string, std::string>>{{"message", "hi"}, {"link", "http://x"}}));
}

TEST_F(GraphServiceTest, LoginsIssueTokensForTheLoginUser) {
    EXPECT_EQ(call("POST", url("/graph/oauth/login"), "scope=a", {"Content-Type: application/x-www-form-urlencoded"}).status,
              400);
    graph().setLoginUser("2");
    const Reply login = call("POST", url("/graph/oauth/login"), "client_id=9&scope=public_profile%2Cemail",
                             {"Content-Type: application/x-www-form-urlencoded"});
    ASSERT_EQ(login.status, 200);
    const json body = json::parse(login.body);
    EXPECT_EQ(body["user_id"], "2");
    // %2C decodes to a comma, at which the scope is split into an array of two names.
    EXPECT_EQ(body["granted_scopes"], json({"public_profile", "email"}));
    EXPECT_EQ(json::parse(get("/graph/me", body["access_token"]).body)["name"], "Two");
    // A client_id is sent this time, so the 403 comes from the switch; without one the answer
    // would be 400, as above.
    graph().setDeclineLogin(true);
    EXPECT_EQ(call("POST", url("/graph/oauth/login"), "client_id=9", {"Content-Type: application/x-www-form-urlencoded"})
                  .status,
              403);
}

TEST_F(GraphServiceTest, PicturesArePngsOfTheirSize) {
    const Reply large = call("GET", url("/graph/1/picture?type=large"));
    ASSERT_EQ(large.status, 200);
    // 33 bytes are the 8 of the PNG signature and the 25 of the header chunk: 4 for the length, 4
    // for the type, 13 of data and 4 for the CRC. The offsets used below all lie within them.
    ASSERT_GT(large.body.size(), 33u);
    EXPECT_EQ(large.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(large.body.substr(12, 4), "IHDR");
    // The width fills bytes 16 to 19, highest byte first. 200 is above 127, so without the cast a
    // signed char would compare as negative.
    EXPECT_EQ(static_cast<unsigned char>(large.body[19]), 200);  // width, low byte
    // The header chunk's CRC is that of its type and data.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(large.body.data() + 12), 17);
    uint32_t stored = 0;
    // The stored bytes come highest first, so each step shifts the value by 8 bits and puts the
    // next one below. The cast keeps a byte above 127 from spreading its sign over the upper bits.
    for (int i = 0; i < 4; ++i) stored = (stored << 8) | static_cast<unsigned char>(large.body[29 + i]);
    EXPECT_EQ(stored, crc);
    EXPECT_EQ(call("GET", url("/graph/9/picture")).status, 404);
    EXPECT_EQ(call("GET", url("/graph/1/picture?type=huge")).status, 400);
}

TEST_F(GraphServiceTest, StateSurvivesARestart) {
    testing_support::TempDir dir;
    LocalCloud::Options options;
    options.stateDir = dir.file("state");
    std::string kept;
    {
        // This test runs two clouds of its own on one state folder; the fixture's cloud plays no
        // part in it.
        LocalCloud first(options);
        first.addService(std::make_unique<GraphService>());
        first.start();
        auto& g = first.service<GraphService>();
        g.addUser({"7", "Seven", "s", {"8"}, {"publish_actions"}, {"8"}});
        g.setPageSize(3);
        g.setDialogAnswer(GraphService::DialogAnswer{1, "x://y?error_code=1"});
        kept = g.issueToken("7");
        // Saved explicitly, so the test does not depend on when the cloud writes its state by
        // itself.
        first.saveState();
    }
    LocalCloud second(options);
    second.addService(std::make_unique<GraphService>());
    second.start();
    auto& g = second.service<GraphService>();
    ASSERT_TRUE(g.user("7"));
    EXPECT_EQ(g.user("7")->permissions, std::set<std::string>{"publish_actions"});
    const Reply me = call("GET", second.address() + "/graph/me", "", {"Authorization: Bearer " + kept});
    EXPECT_EQ(me.status, 200);
    const Reply dialog = call("POST", second.address() + "/graph/dialog/apprequests", "to=8",
                              {"Authorization: Bearer " + kept, "Content-Type: application/x-www-form-urlencoded"});
    // The dialog's answer was set on the first cloud only, so the settings were restored along
    // with the users and tokens.
    EXPECT_EQ(json::parse(dialog.body), json({{"resultCode", 1}, {"resultURL", "x://y?error_code=1"}}));
    // The token was accepted after the restart, yet its text is not in the state file: the service
    // has to recognise a token without storing it in plain form.
    EXPECT_EQ(testing_support::readFile(dir.file("state/graph.json")).find(kept), std::string::npos);
}

}  // namespace
