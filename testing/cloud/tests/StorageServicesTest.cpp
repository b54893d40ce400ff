// The storage and asset services of the local cloud from outside, with the
// engine's HTTP client: what the client library's tests rely on, and what
// survives a restart.
#include <gtest/gtest.h>

#include "testing/TempDir.h"
#include "testing/cloud/CdnService.h"
#include "testing/cloud/CloudServices.h"
#include "testing/cloud/DevelopmentRoute.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/Sha1Hex.h"
#include "testing/cloud/StorageService.h"
#include "testing/cloud/tests/CloudClient.h"

using namespace std::chrono_literals;
using localcloud::CdnService;
using localcloud::LocalCloud;
using localcloud::StorageService;
using localcloud_test::call;
using nlohmann::json;

namespace {

// Runs a cloud inside the test's own process and holds an hour-long access token for the account
// acc1, so that post and get both act as that account. A test of a restart gives the same stateDir
// to two of these, one after the other.
struct Cloud {
    explicit Cloud(const std::string& stateDir = "") {
        LocalCloud::Options options;
        options.stateDir = stateDir;
        cloud = std::make_unique<LocalCloud>(options);
        // The services are added before start, so they are in place when the first request comes.
        localcloud::addCloudServices(*cloud);
        cloud->start();
        // Kept as a complete header line, because call takes its headers in that form.
        token = "X-Access-Token: " + cloud->tokens().issue("access", "acc1", 0, 3600s).value;
    }
    localcloud_test::Reply post(const std::string& form) {
        return call("POST", cloud->address() + "/storage/1.0/state", form,
                    {token, "Content-Type: application/x-www-form-urlencoded"});
    }
    localcloud_test::Reply get(const std::string& path) { return call("GET", cloud->address() + path, "", {token}); }

    std::unique_ptr<LocalCloud> cloud;
    std::string token;
};

// A write names the hash of the value it means to replace, so a client that read an older value
// can't overwrite a newer one unnoticed. Only force=true skips the comparison.
TEST(StorageService, AStaleHashIsAConflictUnlessForced) {
    Cloud c;
    auto first = c.post("key=k&value=v1&encoding=SDKv1&hash=&force=false");
    ASSERT_EQ(first.status, 200) << first.body;
    const std::string h1 = json::parse(first.body).at(0).at("hash");
    // An empty hash claims that the key is new. That held for the first write, but now k holds v1,
    // so the same claim is a conflict.
    EXPECT_EQ(c.post("key=k&value=v2&encoding=SDKv1&hash=&force=false").status, 409);
    EXPECT_EQ(c.post("key=k&value=v2&encoding=SDKv1&hash=old&force=false").status, 409);
    auto second = c.post("key=k&value=v2&encoding=SDKv1&hash=" + h1 + "&force=false");
    ASSERT_EQ(second.status, 200);
    const std::string h2 = json::parse(second.body).at(0).at("hash");
    EXPECT_NE(h2, h1);
    // h1 went stale when the second write produced h2, so this passes only because it is forced.
    // The empty encoding is sent for the check on the read below.
    EXPECT_EQ(c.post("key=k&value=v3&encoding=&hash=" + h1 + "&force=true").status, 200);

    auto read = c.get("/storage/1.0/state?key=k");
    ASSERT_EQ(read.status, 200);
    const json element = json::parse(read.body).at(0);
    EXPECT_EQ(element.at("value"), "v3");
    EXPECT_FALSE(element.contains("encoding")) << "none was stored";
    EXPECT_EQ(c.get("/storage/1.0/state?key=other").status, 404);
    EXPECT_EQ(c.get("/storage/1.0/state").status, 400);
    EXPECT_EQ(c.post("key=k&value=&hash=&force=false").status, 400);
    // The key exists, so the 401 comes from the absent token alone.
    EXPECT_EQ(call("GET", c.cloud->address() + "/storage/1.0/state?key=k").status, 401);
}

TEST(StorageService, AccountsHaveTheirOwnKeys) {
    Cloud c;
    ASSERT_EQ(c.post("key=k&value=mine&encoding=SDKv1&hash=&force=false").status, 200);
    // Writing through the service names the account directly and needs neither a token nor a hash,
    // which saves minting a second token for acc2.
    c.cloud->service<StorageService>().write("acc2", "k", "theirs", "SDKv1");
    EXPECT_EQ(c.cloud->service<StorageService>().entry("acc1", "k")->value, "mine");
    EXPECT_EQ(c.cloud->service<StorageService>().entry("acc2", "k")->value, "theirs");
}

TEST(AssetServices, RecordsAndFilesOfBothServices) {
    Cloud c;
    // The length is given because the bytes contain a zero: built from the bare literal, the
    // string would end after four bytes instead of six.
    c.cloud->service<CdnService>().put("a b/c.png", std::string("\x89PNG\0\x01", 6));
    // Three names are asked for, one twice and one unknown, and the reply is still 200 with a
    // single record: the repeat is merged and the unknown name is left out.
    auto old = c.get("/assets/2.0/asset?assetNames=a%20b%2Fc.png&assetNames=nope&assetNames=a%20b%2Fc.png");
    ASSERT_EQ(old.status, 200);
    const json records = json::parse(old.body).at("assets");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("size"), 6);
    EXPECT_EQ(records[0].at("hash"), localcloud::sha1Hex(std::string("\x89PNG\0\x01", 6)));
    const std::string url = records[0].at("cdnURL");
    // The slash stays a path separator in the URL and only the space is escaped, unlike in the
    // query above, where the slash is sent as %2F.
    EXPECT_EQ(url, c.cloud->address() + "/cdn/a%20b/c.png");
    // No token is sent: the file host serves reads without one.
    auto file = call("GET", url);
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, std::string("\x89PNG\0\x01", 6));

    auto found = c.get("/apdrive/1/apps/app1/assets?name=a%20b%2Fc.png");
    EXPECT_EQ(found.status, 200);
    EXPECT_TRUE(json::parse(found.body).at("failedAssets").empty());
    // Here one unknown name turns the whole reply into a 404, though the body still carries the
    // asset that was found. The /assets/2.0 route answers 200 in the same case.
    auto missing = c.get("/apdrive/1/apps/app1/assets?name=a%20b%2Fc.png&name=nope");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(json::parse(missing.body).at("failedAssets"), json({"nope"}));
    EXPECT_EQ(json::parse(missing.body).at("assets").size(), 1u);
    EXPECT_EQ(json::parse(c.get("/assets/2.0/allassets").body).at("assets").size(), 1u);
    EXPECT_EQ(call("GET", c.cloud->address() + "/apdrive/1/apps/app1/assets").status, 401);
    EXPECT_EQ(call("GET", c.cloud->address() + "/cdn/nope").status, 404);
}

TEST(AssetServices, AnUploadIsServedInChunksWhenAsked) {
    Cloud c;
    const std::string bytes(1000, 'z');
    // An upload is authorised by the development secret, not by an access token. 1000 is 15 times
    // 64 plus 40, so the body doesn't divide evenly into pieces of 64.
    auto up = call("POST", c.cloud->address() + "/cdn/big.bin?chunk=64", bytes,
                   {std::string(localcloud::kDevSecretHeader) + ": " + c.cloud->devSecret()});
    ASSERT_EQ(up.status, 200) << up.body;
    EXPECT_EQ(json::parse(up.body).at("size"), 1000);
    auto file = call("GET", c.cloud->address() + "/cdn/big.bin");
    EXPECT_EQ(file.body, bytes);
    bool chunked = false;
    for (const std::string& h : file.headers) chunked |= h == "Transfer-Encoding: chunked";
    EXPECT_TRUE(chunked);
}

TEST(StorageServices, ValuesAndAssetsSurviveARestart) {
    testing_support::TempDir dir;
    // A zero byte, then bytes that are not valid UTF-8. A state that stored them as plain JSON
    // text could not bring them back unchanged.
    const std::string binary("\0\xFF\xC3(", 4);
    std::string hash;
    {
        Cloud c(dir.file("state"));
        hash = c.cloud->service<StorageService>().write("acc1", "k", binary, "SDKv1");
        CdnService::Asset a;
        a.bytes = binary;
        a.chunkBytes = 2;
        a.os = "linux";
        c.cloud->service<CdnService>().put("a", a);
        // Saved explicitly while the first cloud is alive; the block then destroys it before the
        // second one opens the same folder.
        c.cloud->saveState();
    }
    Cloud again(dir.file("state"));
    auto e = again.cloud->service<StorageService>().entry("acc1", "k");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->value, binary);
    EXPECT_EQ(e->hash, hash);
    // The base address is arbitrary here, since only the stored os is compared.
    auto record = again.cloud->service<CdnService>().record("a", "http://x");
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["os"], "linux");
    EXPECT_EQ(call("GET", again.cloud->address() + "/cdn/a").body, binary);
    // A later write still renews the hash.
    EXPECT_NE(again.cloud->service<StorageService>().write("acc1", "k", "v", "SDKv1"), hash);
}

}  // namespace
