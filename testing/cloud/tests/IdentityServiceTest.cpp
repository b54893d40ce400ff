/*
 * Drives the identity service through real HTTP requests and then compares the replies with what
 * the token store and the service hold in the same process. The fixture's start() builds a
 * LocalCloud, hands it an IdentityService and starts it, and it has to run before the other
 * helpers, which reach through the cloud pointer. Requests go out as url-encoded forms built by
 * encode(), and the token from a device login travels in the X-Access-Token header of later calls.
 * Because the cloud lives in the test process, a test can also change settings, seed profiles and
 * look up tokens directly between requests.
 */
#include <cctype>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/Settings.h"
#include "testing/TempDir.h"
#include "testing/cloud/IdentityService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/tests/CloudClient.h"

using localcloud::IdentityService;
using localcloud::LocalCloud;
using localcloud_test::call;
using localcloud_test::Reply;
using nlohmann::json;

namespace {

using Form = std::vector<std::pair<std::string, std::string>>;

// The same salt goes into the form and into the signature made by signature(). A login is accepted
// only while the two agree.
const std::string kSalt = "00112233445566778899AABBCCDDEEFF00112233";

// Percent-encodes names and values and joins the pairs in the order given, so repeated names stay
// repeated. The pair {"a b", "x&y"} becomes "a%20b=x%26y"; a space is written as %20, not as a
// plus sign.
std::string encode(const Form& form) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const auto& [name, value] : form) {
        // An empty result means this is the first pair. Even a pair with empty name and value adds
        // "=", so the test holds from the second pair on.
        if (!out.empty()) out += '&';
        for (const std::string* part : {&name, &value}) {
            // The unsigned type matters: a negative char would be undefined for isalnum and would
            // give a negative index into kHex. A plus sign, 0x2B, yields the digits 2 and B, so
            // "%2B".
            for (unsigned char c : *part) {
                if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                    out += static_cast<char>(c);
                } else {
                    out += '%';
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                }
            }
            // Compares addresses, not text, so a pair whose name equals its value still gets
            // exactly one "=".
            if (part == &name) out += '=';
        }
    }
    return out;
}

// Gives a complete login form. The order of the pairs is relied on: one test spoils index 2, the
// salt, and removes index 3, clientVersion. That field is empty but present, which the service
// accepts.
Form deviceForm(const std::string& device, const std::string& guest, const std::string& signature) {
    return {{"clientId", "app1"},      {"clientSignature", signature}, {"clientSalt", kSalt},
            {"clientVersion", ""},     {"persistentGuid", device},     {"installationId", guest},
            {"deviceType", "m"},       {"os", "Linux"},                {"osVersion", "6"},
            {"sdkVersion", "1130400"}, {"tesselVersion", "66594"},     {"locale", "de_DE"}};
}

class IdentityServiceTest : public ::testing::Test {
protected:
    // May be called twice in one test. The new cloud is built before the assignment destroys the
    // old one, so a test that shares a state folder between them must stop the old cloud first.
    void start(LocalCloud::Options options = {}) {
        cloud = std::make_unique<LocalCloud>(options);
        // Services have to be added before start(); a running cloud refuses them with
        // std::logic_error.
        cloud->addService(std::make_unique<IdentityService>());
        cloud->start();
    }
    // An empty token leaves the header out altogether, which is how a test sends a request without
    // a login.
    Reply post(const std::string& path, const Form& form, const std::string& token = "") {
        std::vector<std::string> headers{"Content-Type: application/x-www-form-urlencoded"};
        if (!token.empty()) headers.push_back("X-Access-Token: " + token);
        return call("POST", cloud->address() + path, encode(form), headers);
    }
    Reply get(const std::string& path, const std::string& token) {
        return call("GET", cloud->address() + path, "", {"X-Access-Token: " + token});
    }
    // Signs for "app1", the clientId that deviceForm() sends. A signature for another id is
    // refused with 401.
    std::string signature() { return IdentityService::clientSignature(settings::kCloudClientSecret, kSalt, "app1"); }
    // The status check does not end the test, so a failed login still reaches the parser, which
    // throws if the body is not JSON.
    json login(const std::string& device, const std::string& guest) {
        Reply r = post("/identity/2.0/access", deviceForm(device, guest, signature()));
        EXPECT_EQ(r.status, 200) << r.body;
        return json::parse(r.body);
    }
    // The reference points into the service owned by the current cloud, so it must not be kept
    // across another start().
    IdentityService& service() { return cloud->service<IdentityService>(); }

    std::unique_ptr<LocalCloud> cloud;
};

TEST_F(IdentityServiceTest, DeviceLoginChecksTheFormAndTheSignature) {
    start();
    struct Case {
        Form form;
        int status;
    } cases[] = {
        {deviceForm("d1", "g1", signature()), 200},
        // Hex digits of either case.
        {deviceForm("d1", "g1", [this] {
             std::string lower = signature();
             for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             return lower;
         }()),
         200},
        {deviceForm("d1", "g1", IdentityService::clientSignature("another-secret-0001", kSalt, "app1")), 401},
        {deviceForm("d1", "g1", IdentityService::clientSignature(settings::kCloudClientSecret, kSalt, "app2")), 401},
        {deviceForm("d1", "g1", ""), 401},
        {[this] {
             Form form = deviceForm("d1", "g1", signature());
             // Index 2 is clientSalt. A malformed field is answered with 400, while a well-formed
             // form with a wrong signature gets 401.
             form[2].second = "not hex";
             return form;
         }(),
         400},
        {[this] {
             Form form = deviceForm("d1", "g1", signature());
             form.erase(form.begin() + 3);  // clientVersion
             return form;
         }(),
         400},
    };
    for (const Case& c : cases) {
        Reply r = post("/identity/2.0/access", c.form);
        EXPECT_EQ(r.status, c.status) << r.body;
        // A refusal carries no tokens, so the checks below apply to accepted logins only.
        if (r.status != 200) continue;
        json answer = json::parse(r.body);
        EXPECT_EQ(answer["expiresIn"], 3600);
        EXPECT_FALSE(answer.contains("segment"));
        auto token = cloud->tokens().check(answer["accessToken"], "access");
        ASSERT_TRUE(token);
        EXPECT_EQ(token->subject, "d1");
        EXPECT_EQ(token->level, 1);
        EXPECT_TRUE(cloud->tokens().check(answer["refreshToken"], "refresh"));
    }
    // The device as it last described itself, without its proof.
    json device = service().devices()["d1"];
    // Two of the seven cases were accepted, and refused attempts are not counted.
    EXPECT_EQ(device["logins"], 2);
    EXPECT_EQ(device["locale"], "de_DE");
    EXPECT_FALSE(device.contains("clientSignature"));
    EXPECT_FALSE(device.contains("distributionChannel"));
}

TEST_F(IdentityServiceTest, LifetimeAndSegmentsAreSettings) {
    start();
    // With a lifetime of 0 the token gets expiresAtMs 0, and check() below still accepts it: zero
    // means no expiry, not expired at once.
    service().setAccessLifetime(std::chrono::seconds(0));
    service().setDeviceSegments("4, 8");
    json answer = login("d1", "g1");
    EXPECT_EQ(answer["expiresIn"], 0);
    EXPECT_EQ(answer["segment"], "4, 8");
    auto token = cloud->tokens().check(answer["accessToken"], "access");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->expiresAtMs, 0);
    EXPECT_EQ(token->segments, "4, 8");
}

TEST_F(IdentityServiceTest, RefreshRotatesTheRefreshToken) {
    start();
    json first = login("d1", "g1");
    const std::string access = first["accessToken"];
    // The refresh token alone is not enough; an access token must come with it. This refusal does
    // not use the refresh token up, since the next request succeeds with it.
    EXPECT_EQ(post("/identity/3.0/refresh", {{"refreshToken", first["refreshToken"]}}).status, 401);
    Reply refreshed =
        post("/identity/3.0/refresh", {{"level1RefreshToken", ""}, {"refreshToken", first["refreshToken"]}}, access);
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    json second = json::parse(refreshed.body);
    EXPECT_EQ(cloud->tokens().check(second["accessToken"], "access")->subject, "d1");
    // The first refresh token was spent by the exchange above, so a second use gets 403, unlike
    // the 401 for a missing access token.
    EXPECT_EQ(post("/identity/3.0/refresh", {{"refreshToken", first["refreshToken"]}}, access).status, 403);
    // Still sends the first access token: a refresh replaces the refresh token but leaves earlier
    // access tokens valid.
    EXPECT_EQ(post("/identity/3.0/refresh", {{"refreshToken", second["refreshToken"]}}, access).status, 200);
    // A new device login replaces the device's refresh token too.
    json third = login("d1", "g1");
    EXPECT_FALSE(cloud->tokens().check(second["refreshToken"], "refresh"));
    EXPECT_TRUE(cloud->tokens().check(third["refreshToken"], "refresh"));
}

TEST_F(IdentityServiceTest, ProfilesSearchAndFriends) {
    start();
    const std::string token = login("d1", "g1")["accessToken"];
    // A valid token whose subject has no profile yet gives 404; an unknown token gives 401.
    EXPECT_EQ(get("/identity/3.0/profile/own", token).status, 404);
    EXPECT_EQ(get("/identity/3.0/profile/own", "nope").status, 401);
    service().putProfile("d1", {{"publicAccountId", "p1"},
                                {"plid", {{"email", "e@x"}}},
                                {"personal", {{"nickName", "Old"}, {"email", "e@x"}}}});
    service().putProfile("acc2", {{"publicAccountId", "p2"}, {"personal", {{"nickName", "Two"}}}});

    // The update tries to change the email along with fields a user may edit. The merge below
    // keeps "e@x", takes the new nickname, and adds the age and the phone number.
    json model = {{"personal", {{"nickName", "New"}, {"email", "evil@x"}, {"age", "3"}}},
                  {"phoneNumber", {{"phoneNumber", "+1"}}}};
    Reply updated = post("/identity/3.0/profile/own", {{"model", model.dump()}}, token);
    ASSERT_EQ(updated.status, 200) << updated.body;
    json profile = json::parse(get("/identity/3.0/profile/own", token).body);
    EXPECT_EQ(profile["personal"], json({{"nickName", "New"}, {"email", "e@x"}, {"age", "3"}}));
    EXPECT_EQ(profile["phoneNumber"], json({{"phoneNumber", "+1"}}));
    EXPECT_EQ(post("/identity/3.0/profile/own", {{"model", "[1"}}, token).status, 400);

    // Asks for three ids by repeating one field name. The answer has one JSON object per line, in
    // the order asked, and the unknown id is skipped without an error.
    Reply search = post("/identity/2.0/profile/search",
                        {{"publicAccountId", "p2"}, {"publicAccountId", "missing"}, {"publicAccountId", "p1"}}, token);
    ASSERT_EQ(search.status, 200);
    const size_t newline = search.body.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(json::parse(search.body.substr(0, newline))["publicAccountId"], "p2");
    // Parsing the whole remainder also proves there is no third object, as the parser throws on
    // further content.
    EXPECT_EQ(json::parse(search.body.substr(newline + 1))["publicAccountId"], "p1");

    EXPECT_EQ(json::parse(get("/identity/2.0/friends", token).body), json({{"socialFriends", json::array()}}));
    service().setFriends("d1", json::array({{{"id", "acc2"}}}));
    EXPECT_EQ(json::parse(get("/identity/2.0/friends", token).body)["socialFriends"][0]["id"], "acc2");
}

TEST_F(IdentityServiceTest, DevicesAndGuestsSurviveARestart) {
    testing_support::TempDir dir;
    LocalCloud::Options options;
    options.stateDir = dir.path();
    start(options);
    login("d1", "g1");
    login("d2", "g1");
    // Stopping first makes sure the state is on disk before the second cloud reads the same
    // folder.
    cloud->stop();
    start(options);
    EXPECT_EQ(service().devices()["d2"]["installationId"], "g1");
    // Both devices logged in with the same installationId, so the guest lists the two in login
    // order.
    EXPECT_EQ(service().guests()["g1"]["devices"], json({"d1", "d2"}));
}

}  // namespace
