/*
 * Drives the accounts service over HTTP inside a LocalCloud whose state lies in a temporary
 * directory. One test registers an account, a guest and a social link, then builds a second cloud
 * over the same directory to see what was kept. The other starts the service on a state file of
 * the wrong shape. Requests carry an access token issued straight from the cloud's token store, or
 * the one that registration returned.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "testing/LogCapture.h"

#include "testing/TempDir.h"
#include "testing/cloud/AccountsService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/SocialLinksService.h"
#include "testing/cloud/tests/CloudClient.h"

using namespace std::chrono_literals;
using localcloud::AccountsService;
using localcloud::LocalCloud;
using localcloud_test::call;
using nlohmann::json;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Two clouds given options from the same TempDir share one state directory, which is how a restart
// is played here.
LocalCloud::Options in(const TempDir& dir) {
    LocalCloud::Options options;
    options.stateDir = dir.file("state");
    return options;
}

const char* const kForm = "Content-type: application/x-www-form-urlencoded";

}  // namespace

TEST(AccountsService, AccountsGuestsAndLinksSurviveARestartWithoutAPasswordInTheClear) {
    // Declared outside the block below so that the directory outlives the first cloud.
    TempDir dir;
    {
        LocalCloud cloud(in(dir));
        cloud.addService(std::make_unique<AccountsService>());
        cloud.addService(std::make_unique<localcloud::SocialLinksService>());
        cloud.start();
        // Registering needs an access token too, so the first one comes from the token store
        // rather than from a request.
        const std::string token = "X-Access-Token: " + cloud.tokens().issue("access", "dev1", 1, 3600s).value;
        auto reg = call("POST", cloud.address() + "/identity/2.0/plid/register",
                        "email=a%40b.cd&password=sesame%20open&birthday=2000-1-1&locale=en", {kForm, token});
        // Asserted rather than expected, because the body is parsed for its token below.
        ASSERT_EQ(reg.status, 200) << reg.body;
        ASSERT_EQ(call("POST", cloud.address() + "/identity/2.0/guest/register", "persistentGuid=g1", {kForm, token})
                      .status,
                  200);
        // The subject of the returned token is the account's id, the key under which the link is
        // looked up below.
        const std::string account = cloud.tokens().check(json::parse(reg.body)["accessToken"], "access")->subject;
        const std::string accountToken = "X-Access-Token: " + json::parse(reg.body)["accessToken"].get<std::string>();
        // Sent with the account's own token, not the device's, so the link is filed under the
        // account.
        ASSERT_EQ(call("POST", cloud.address() + "/identity/2.0/external/connect",
                       R"({"externalAttributes":{"userId":"u1"},"provider":"facebook"})",
                       {"Content-type: application/json", accountToken})
                      .status,
                  200);
        // Another shape is refused.
        EXPECT_EQ(call("POST", cloud.address() + "/identity/2.0/external/connect", R"({"provider":""})",
                       {"Content-type: application/json", accountToken})
                      .status,
                  400);
        // Also shows that the refused request above did not disturb the stored link.
        EXPECT_EQ(cloud.service<localcloud::SocialLinksService>().links()[account]["facebook"]["userId"], "u1");
    }
    // Searching for the first word alone catches the password whether its space was stored plain
    // or percent-encoded. The first cloud is gone by now, so this is the state it left behind.
    EXPECT_EQ(readFile(dir.file("state/accounts.json")).find("sesame"), std::string::npos);

    LocalCloud again(in(dir));
    again.addService(std::make_unique<AccountsService>());
    again.addService(std::make_unique<localcloud::SocialLinksService>());
    again.start();
    // Issued afresh by the second cloud, so the checks below do not depend on tokens surviving the
    // restart.
    const std::string token = "X-Access-Token: " + again.tokens().issue("access", "dev1", 1, 3600s).value;
    // The address differs from the registered one in case and still logs in.
    EXPECT_EQ(call("POST", again.address() + "/identity/3.0/plid/login", "email=A%40B.cd&password=sesame%20open",
                   {kForm, token})
                  .status,
              200);
    // A leading part of the right password is refused, so the whole of it has to match.
    EXPECT_EQ(call("POST", again.address() + "/identity/3.0/plid/login", "email=a%40b.cd&password=sesame",
                   {kForm, token})
                  .status,
              403);
    // g1 was registered before the restart and is known again, while g2 never was and gets 401.
    EXPECT_EQ(call("POST", again.address() + "/identity/2.0/guest/login", "persistentGuid=g1", {kForm, token}).status,
              200);
    EXPECT_EQ(call("POST", again.address() + "/identity/2.0/guest/login", "persistentGuid=g2", {kForm, token}).status,
              401);
    // Just the one account was linked; the guest adds no entry.
    EXPECT_EQ(again.service<localcloud::SocialLinksService>().links().size(), 1u);
    // Without a token nothing is answered.
    EXPECT_EQ(call("POST", again.address() + "/identity/2.0/plid/validate/email", "email=a%40b.cd", {kForm}).status,
              401);
}

TEST(AccountsService, AStateOfAnotherShapeIsSetAside) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("state"));
    // Valid JSON, but "accounts" is an array, which the service does not accept as its state.
    writeFile(dir.file("state/accounts.json"), R"({"accounts": [], "guests": {}})");
    testing_support::LogCapture log;
    LocalCloud cloud(in(dir));
    cloud.addService(std::make_unique<AccountsService>());
    cloud.start();
    // A bad file does not stop the cloud from starting: the service begins empty, and the old
    // content is kept unchanged under the .corrupt name.
    EXPECT_TRUE(cloud.service<AccountsService>().accounts().empty());
    EXPECT_EQ(readFile(dir.file("state/accounts.json.corrupt")), R"({"accounts": [], "guests": {}})");
}
