/*
 * Runs whole logins against a local cloud and checks what they leave of the profile's avatar
 * pictures on disk and in the registry. A first login creates the guest account, profileWith()
 * then gives that account picture assets, and a later login fetches them from ImageHost. The
 * journal shows how many fetches went out, and the files under avatarAssets show what was kept.
 * Each login uses a new identity object, so what one login passes to the next goes through the app
 * data and the server.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>

#include "cloud/core/ClientSignature.h"
#include "cloud/core/CloudRegistry.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/identity/AvatarDownload.h"
#include "cloud/identity/HalvernIdentity.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "testing/EventPump.h"
#include "testing/cloud/CloudAnswer.h"
#include "testing/cloud/CloudService.h"
#include "testing/cloud/IdentityService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/Router.h"
#include "testing/cloud/SessionLoginService.h"

namespace {

using localcloud::ScriptedAnswer;

// An image host: GET /images/{name} answers the bytes set for it.
class ImageHost : public localcloud::CloudService {
public:
    std::string name() const override { return "images"; }
    // The handler captures this and looks the picture up at request time, so a test can swap the
    // bytes between two logins without touching the route. A name not in the map gets a 404.
    void addRoutes(localcloud::Router& router) override {
        router.add("GET", "/images/{name}", [this](const localcloud::CloudRecord&, localcloud::CloudContext& c) {
            auto it = images.find(c.params["name"]);
            if (it == images.end()) return localcloud::CloudAnswer::error(404, "no image");
            return localcloud::CloudAnswer::text(200, it->second, "image/png");
        });
    }
    std::map<std::string, std::string> images;
};

class AvatarDownloadTest : public ::testing::Test {
protected:
    AvatarDownloadTest() {
        pf::DevicePlatform::set(platform);
        cloud.addService(std::make_unique<localcloud::IdentityService>());
        cloud.addService(std::make_unique<localcloud::SessionLoginService>());
        auto host = std::make_unique<ImageHost>();
        // The raw pointer has to be taken before the move, which leaves host empty. The cloud owns
        // the service from then on, and images is valid as long as the cloud is.
        images = host.get();
        cloud.addService(std::move(host));
        cloud.start();
        images->images["face_64.png"] = std::string(64, 'a');
        images->images["face_128.png"] = std::string(128, 'b');
    }
    ~AvatarDownloadTest() override {
        // The events these logins posted go with this test.
        testing_support::pumpUntil([] { return true; });
        // The platform is set globally, so it is taken back before the member that holds it goes
        // away.
        pf::DevicePlatform::set(nullptr);
    }

    // Size and hash are what the profile declares, not values computed from the bytes. That lets a
    // test declare 64 bytes while the host sends another number.
    nlohmann::json asset(const std::string& file, const std::string& hash, int size, int dimension) {
        return {{"url", cloud.address() + "/images/" + file}, {"hash", hash}, {"size", size}, {"dimension", dimension}};
    }
    void profileWith(const nlohmann::json& assets) {
        cloud.service<localcloud::SessionLoginService>().putProfile(
            "account-1", {{"accountId", "account-1"},
                          {"publicAccountId", "player-1"},
                          {"personal", {{"nickName", "Ann"}, {"avatarId", "av1"}, {"imageAssets", assets}}}});
    }
    // Goes through the complete login and hands over the identity, whose profile the tests then
    // read. A discarded result still leaves its stored state behind, which is why some tests call
    // it just for the effect.
    std::unique_ptr<qcs::HalvernIdentity> loggedIn() {
        qcs::HalvernIdentity::Parameters p;
        p.serverUrl = cloud.address();
        p.clientId = "app1";
        p.clientSecret = qcs::getClientCredential();
        auto id = std::make_unique<qcs::HalvernIdentity>(p);
        id->getIdentity()->login();
        return id;
    }
    size_t imageGets() { return cloud.journal("/images/").size(); }
    // The stored name depends on the complete URL, so this must build the address exactly as
    // asset() does.
    std::string fileOf(const std::string& file) {
        return appData.file("avatarAssets/" + qcs::AvatarDownload::fileName(cloud.address() + "/images/" + file));
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Declared first, so the folder exists before the other members and is destroyed after the
    // cloud and the platform.
    cloud_test::AppDataFolder appData;
    lang::Ptr<pf::ScriptedDevicePlatform> platform{new pf::ScriptedDevicePlatform()};
    localcloud::LocalCloud cloud;
    ImageHost* images = nullptr;
};

TEST_F(AvatarDownloadTest, PicturesAreStoredOnceAndASecondRunFetchesNone) {
    // The guest account of this device is account-1.
    loggedIn();
    profileWith(nlohmann::json::array({asset("face_64.png", "h64", 64, 64), asset("face_128.png", "h128", 128, 128)}));
    cloud.clearJournal();
    // Blanks the stored refresh token, so the next login starts without one.
    qcs::CloudRegistry().write("QuilmIdentityRefreshToken", "");
    {
        auto id = loggedIn();
        EXPECT_EQ(imageGets(), 2u);
        // The paths are keyed by the asset's dimension and are relative to the app data folder.
        const auto paths = id->getUserProfile().getAvatarPaths();
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_EQ(read(appData.file(paths.at(64))), std::string(64, 'a'));
        EXPECT_EQ(read(appData.file(paths.at(128))), std::string(128, 'b'));
        EXPECT_EQ(paths.at(64).substr(paths.at(64).size() - 4), ".png");
    }
    cloud.clearJournal();
    auto second = loggedIn();
    // The files and hashes from the first run are still there and the assets are unchanged, so
    // nothing is fetched, yet both paths must be known to the new identity.
    EXPECT_EQ(imageGets(), 0u);
    EXPECT_EQ(second->getUserProfile().getAvatarPaths().size(), 2u);
}

TEST_F(AvatarDownloadTest, PicturesAndTheirFolderArePrivateWhateverTheUmask) {
    // With a umask of 0 no permission bit is masked out, so private modes can come only from the
    // code that creates the files. The old umask is put back before the first assertion, as a
    // failed ASSERT returns from the test at once.
    const mode_t old = ::umask(0);
    loggedIn();
    profileWith(nlohmann::json::array({asset("face_64.png", "h64", 64, 64)}));
    qcs::CloudRegistry().write("QuilmIdentityRefreshToken", "");
    // A folder an earlier run left open to others is tightened.
    std::filesystem::create_directories(appData.file("avatarAssets"));
    ::chmod(appData.file("avatarAssets").c_str(), 0755);
    auto id = loggedIn();
    ::umask(old);
    ASSERT_EQ(id->getUserProfile().getAvatarPaths().size(), 1u);
    // lstat does not follow links, so these are the modes of the entries themselves; the mask 0777
    // drops the file type bits.
    struct stat file, folder;
    ASSERT_EQ(::lstat(fileOf("face_64.png").c_str(), &file), 0);
    ASSERT_EQ(::lstat(appData.file("avatarAssets").c_str(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(AvatarDownloadTest, ABrokenImageHostNeverFailsTheLogin) {
    loggedIn();
    profileWith(nlohmann::json::array({asset("face_64.png", "h64", 64, 64)}));
    qcs::CloudRegistry().write("QuilmIdentityRefreshToken", "");
    for (auto answers : {std::vector<ScriptedAnswer>{ScriptedAnswer::code(500, "down")},
                         std::vector<ScriptedAnswer>{ScriptedAnswer::cutConnection()}}) {
        cloud.script("GET", "/images/*", answers);
        qcs::CloudRegistry().write("QuilmIdentityRefreshToken", "");
        auto id = loggedIn();
        EXPECT_TRUE(id->getIdentityLevel2()->isLoggedIn());
        EXPECT_TRUE(id->getUserProfile().getAvatarPaths().empty());
        EXPECT_FALSE(std::filesystem::exists(fileOf("face_64.png")));
        // The asset stays listed in the profile although it has no local path.
        EXPECT_EQ(id->getUserProfile().getAvatarAssets().size(), 1u);
    }
    // The journal is not cleared here. The first login ran before the profile had assets, and each
    // of the two rounds asked once, so 2 also shows that a failed fetch is not repeated.
    EXPECT_EQ(imageGets(), 2u);
}

TEST_F(AvatarDownloadTest, APictureOfAnotherSizeNeverReplacesTheStoredOne) {
    loggedIn();
    profileWith(nlohmann::json::array({asset("face_64.png", "h64", 64, 64)}));
    qcs::CloudRegistry().write("QuilmIdentityRefreshToken", "");
    loggedIn();
    ASSERT_EQ(read(fileOf("face_64.png")), std::string(64, 'a'));
    // A new hash, but the host sends more bytes than declared, then fewer.
    profileWith(nlohmann::json::array({asset("face_64.png", "h64-new", 64, 64)}));
    // The asset declares 64 bytes: 100000 is too many and 10 too few. Both must be refused while
    // the login itself succeeds.
    for (const std::string& body : {std::string(100000, 'x'), std::string(10, 'y')}) {
        images->images["face_64.png"] = body;
        qcs::CloudRegistry().write("QuilmIdentityRefreshToken", "");
        auto id = loggedIn();
        EXPECT_TRUE(id->getIdentityLevel2()->isLoggedIn());
        EXPECT_EQ(read(fileOf("face_64.png")), std::string(64, 'a'));
        EXPECT_FALSE(std::filesystem::exists(fileOf("face_64.png") + ".part"));
        const std::string key = "avatarAsset#" + qcs::AvatarDownload::fileName(cloud.address() + "/images/face_64.png");
        // The hash has to stay with the bytes it describes. With "h64-new" recorded beside the old
        // picture, the old picture would pass for the new one.
        EXPECT_EQ(qcs::CloudRegistry().read(key), "h64");
    }
}

TEST_F(AvatarDownloadTest, FileNamesComeFromAHashOfTheUrl) {
    struct Case {
        std::string url;
        std::string extension;
    } cases[] = {
        {"http://h/a/face_64.png", ".png"}, {"http://h/a/FACE.JPG?x=1", ".jpg"}, {"http://h/a/..", ""},
        {"http://h/a/", ""},                {"no-slash", ""},                    {"http://h/a/x.sh", ""},
    };
    // The name is 40 characters plus a known picture extension: "face_64.png" gives 44 characters,
    // "FACE.JPG?x=1" gives ".jpg" with the query dropped and the case lowered, and "x.sh" gives
    // the bare 40.
    for (const Case& c : cases) {
        const std::string name = qcs::AvatarDownload::fileName(c.url);
        EXPECT_EQ(name.size(), 40 + c.extension.size()) << c.url;
        EXPECT_EQ(name.substr(40), c.extension) << c.url;
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
    // Both URLs end in the same file name, so the folder part has to count too or one picture
    // would overwrite the other.
    EXPECT_NE(qcs::AvatarDownload::fileName("http://h/a/face.png"), qcs::AvatarDownload::fileName("http://h/b/face.png"));
}

}  // namespace
