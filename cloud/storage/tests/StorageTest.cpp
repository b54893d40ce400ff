// The key/value storage against the local cloud's storage service, over
// real HTTP: round trips, keys on the wire, the hash cache and conflicts,
// and every failure reaching onError on the main thread.
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/HttpClient.h"
#include "cloud/storage/Storage.h"
#include "cloud/storage/StorageImpl.h"
#include "cloud/storage/tests/StorageTestSupport.h"
#include "engine/io/FileSystem.h"
#include "testing/EventPump.h"
#include "testing/LogCapture.h"
#include "testing/cloud/Base64.h"
#include "testing/cloud/StorageService.h"

namespace {

using namespace std::chrono_literals;
using localcloud::ScriptedAnswer;
using localcloud::StorageService;
using qcs::Storage;
using testing_support::pumpUntil;

// What one operation reported, on the main thread.
struct Report {
    // Set by either callback; wait() pumps until it is true.
    bool done = false;
    bool success = false;
    std::string key;
    Storage::ErrorCode code = Storage::ERROR_NO_ERROR;
    std::string value;  // get: the value; set: the local value of a failure
    std::string serverValue;
    // Each callback overwrites the whole report but carries this count on plus one, so a second
    // callback shows as 2.
    int calls = 0;
    std::thread::id thread;
};

// The cloud, the app data folder and identity() come from CloudFixture; this class adds the calls
// that turn callbacks into reports.
class StorageTest : public ::testing::Test, public storage_test::CloudFixture {
protected:
    StorageService& service() { return cloud.service<StorageService>(); }

    // Returns at once with a report that is still empty. Both callbacks hold it by shared_ptr, so
    // it stays valid when the Storage or the caller's copy is gone before the answer comes.
    std::shared_ptr<Report> set(Storage& storage, const std::string& key, const std::string& value,
                                Storage::StorageUploadMode mode = Storage::UPLOAD_COMPRESSED) {
        auto r = std::make_shared<Report>();
        storage.set(
            key, value,
            [r](const std::string& k) { *r = {true, true, k, Storage::ERROR_NO_ERROR, "", "", r->calls + 1, std::this_thread::get_id()}; },
            [r](const std::string& k, Storage::ErrorCode code, const std::string& local, const std::string& server) {
                *r = {true, false, k, code, local, server, r->calls + 1, std::this_thread::get_id()};
            },
            mode);
        return r;
    }
    // Works as set() does, except that a failed get reports no values, just the key and the code.
    std::shared_ptr<Report> get(Storage& storage, const std::string& key) {
        auto r = std::make_shared<Report>();
        storage.get(
            key,
            [r](const std::string& k, const std::string& v) { *r = {true, true, k, Storage::ERROR_NO_ERROR, v, "", r->calls + 1, std::this_thread::get_id()}; },
            [r](const std::string& k, Storage::ErrorCode code) { *r = {true, false, k, code, "", "", r->calls + 1, std::this_thread::get_id()}; });
        return r;
    }
    // Waits for the report, then a little longer to see that no second one comes.
    Report wait(const std::shared_ptr<Report>& r) {
        // Pumping on this thread is what lets the callbacks run. The checks are EXPECTs because a
        // gtest ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(pumpUntil([&] { return r->done; })) << "no callback";
        testing_support::pumpFrames(3);
        EXPECT_EQ(r->calls, 1);
        EXPECT_EQ(r->thread, std::this_thread::get_id()) << "callbacks run on the main thread";
        return *r;
    }
    // Limited to the storage routes and in order of arrival, so the tests can tell requests apart
    // by index.
    std::vector<localcloud::CloudRecord> storageRequests() { return cloud.journal("/storage/"); }

    // Storage is given the raw pointer; this Ptr keeps the identity alive for the whole test.
    lang::Ptr<storage_test::AccountIdentity> account = identity("acc1");
};

TEST_F(StorageTest, RoundTripsInBothEncodings) {
    Storage storage(account.get(), Storage::KEY_SCOPE_CLIENT);
    // Holds quotes, UTF-8 letters and an ampersand, which would split the form body if it were not
    // escaped.
    const std::string value = "{\"level\":12,\"name\":\"\xC3\xA9l\xC3\xA9na & co\"}";
    ASSERT_TRUE(wait(set(storage, "plain", value, Storage::UPLOAD_PLAIN)).success);
    ASSERT_TRUE(wait(set(storage, "packed", value, Storage::UPLOAD_COMPRESSED)).success);

    // The server knows the key with the prefix of the client scope, so look-ups in the service
    // have to spell it out.
    std::optional<StorageService::Entry> plain = service().entry("acc1", "[my]/[client]/plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->encoding, "SDKv1");
    EXPECT_EQ(plain->value, value);
    std::optional<StorageService::Entry> packed = service().entry("acc1", "[my]/[client]/packed");
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->encoding, "SDKv2");
    // The server holds base64 text of an LZMA record (it begins 5D 00 40 00 00).
    std::optional<std::string> record = localcloud::Base64::decode(packed->value);
    ASSERT_TRUE(record);
    // The length 5 is needed because the expected bytes contain zeros, at which a plain literal
    // would end.
    EXPECT_EQ(record->substr(0, 5), std::string("\x5D\x00\x40\x00\x00", 5));

    for (const char* key : {"plain", "packed"}) {
        Report r = wait(get(storage, key));
        EXPECT_TRUE(r.success) << key;
        EXPECT_EQ(r.key, key);
        EXPECT_EQ(r.value, value) << key;
    }
}

TEST_F(StorageTest, AValueStoredWithoutEncodingReadsAsCompressed) {
    Storage storage(account.get(), Storage::KEY_SCOPE_CLIENT);
    // The value is packed as SDKv2 but stored with an empty encoding, which the client has to take
    // as compressed.
    service().write("acc1", "[my]/[client]/k", qcs::StorageImpl::encodeValue("from elsewhere", "SDKv2"), "");
    Report r = wait(get(storage, "k"));
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.value, "from elsewhere");
}

TEST_F(StorageTest, TheKeyArrivesEscapedUnderItsScopeWithTheFormInOrder) {
    {
        Storage storage(account.get(), Storage::KEY_SCOPE_CLIENT);
        ASSERT_TRUE(wait(set(storage, "save/slot 1", "v", Storage::UPLOAD_PLAIN)).success);
        ASSERT_TRUE(wait(get(storage, "save/slot 1")).success);
    }
    {
        Storage raw(account.get(), Storage::KEY_SCOPE_RAW);
        ASSERT_TRUE(wait(set(raw, "save/slot 1", "w", Storage::UPLOAD_PLAIN)).success);
    }
    // Two requests from the client scope, then one from the raw scope.
    auto records = storageRequests();
    ASSERT_EQ(records.size(), 3u);
    const localcloud::CloudRecord& post = records[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/storage/1.0/state");
    EXPECT_EQ(post.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(post.header("X-Access-Token").empty());
    // In the client scope '/' becomes _2F and the space _20. A vector of pairs makes the
    // comparison cover the order of the fields as well as their content.
    const std::vector<std::pair<std::string, std::string>> form = {{"key", "[my]/[client]/save_2Fslot_201"},
                                                                   {"value", "v"},
                                                                   {"encoding", "SDKv1"},
                                                                   {"hash", ""},
                                                                   {"force", "false"}};
    EXPECT_EQ(post.form, form);
    EXPECT_EQ(records[1].method, "GET");
    // The query is percent-encoded on top of the key's own escapes: '[' becomes %5B and the
    // prefix's '/' becomes %2F, while _2F and _20 pass unchanged.
    EXPECT_EQ(records[1].query, "key=%5Bmy%5D%2F%5Bclient%5D%2Fsave_2Fslot_201");
    // The raw scope adds no prefix and no escapes: the service receives the key as the caller
    // wrote it.
    EXPECT_EQ(records[2].formParam("key"), "save/slot 1");
    EXPECT_TRUE(service().entry("acc1", "save/slot 1"));
}

TEST_F(StorageTest, EachWriteIsMadeAgainstTheHashOfTheLastAnswer) {
    Storage storage(account.get(), Storage::KEY_SCOPE_CLIENT);
    ASSERT_TRUE(wait(set(storage, "k", "one")).success);
    // Read before the second set, which gives the entry a new value.
    const std::string first = service().entry("acc1", "[my]/[client]/k")->hash;
    ASSERT_TRUE(wait(set(storage, "k", "two")).success);
    auto records = storageRequests();
    ASSERT_EQ(records.size(), 2u);
    // No answer has come for this key yet, so the first write goes out with an empty hash.
    EXPECT_EQ(records[0].formParam("hash"), "");
    EXPECT_EQ(records[1].formParam("hash"), first);
}

TEST_F(StorageTest, ASecondWriterMakesTheNextSetAConflictWithBothValuesAndTheOneAfterItSucceeds) {
    Storage storage(account.get(), Storage::KEY_SCOPE_CLIENT);
    ASSERT_TRUE(wait(set(storage, "save", "mine 1")).success);
    // Written straight into the service, so the client still holds the hash of "mine 1" and does
    // not know of the change.
    service().write("acc1", "[my]/[client]/save", qcs::StorageImpl::encodeValue("theirs", "SDKv2"), "SDKv2");

    Report conflict = wait(set(storage, "save", "mine 2"));
    EXPECT_FALSE(conflict.success);
    EXPECT_EQ(conflict.code, Storage::ERROR_CONFLICT);
    EXPECT_EQ(conflict.key, "save");
    EXPECT_EQ(conflict.value, "mine 2");
    // The other writer's value arrives decoded, ready to be compared with the local one.
    EXPECT_EQ(conflict.serverValue, "theirs");

    // Succeeds because the conflict also brought the hash of "theirs". The first set stored hash
    // A, the other writer made it B, "mine 2" was sent with A and refused, and "mine 3" goes out
    // with B.
    ASSERT_TRUE(wait(set(storage, "save", "mine 3")).success);
    Report r = wait(get(storage, "save"));
    EXPECT_EQ(r.value, "mine 3");
}

TEST_F(StorageTest, TheConflictFetchIsMadeWithoutTheMainThread) {
    Storage storage(account.get(), Storage::KEY_SCOPE_CLIENT);
    // The key exists on the server while the client has no hash for it, so the set below goes out
    // with an empty hash and meets a 409.
    service().write("acc1", "[my]/[client]/k", "theirs", "SDKv1");
    auto r = set(storage, "k", "mine", Storage::UPLOAD_PLAIN);
    // Nothing pumps the deferred queue here: the GET must come all the same.
    ASSERT_TRUE(cloud.waitForRequests(2, 20s));
    auto records = storageRequests();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].status, 409);
    EXPECT_EQ(records[1].method, "GET");
    // The first pumping since the set: the report is delivered here, after both requests were
    // made.
    Report conflict = wait(r);
    EXPECT_EQ(conflict.code, Storage::ERROR_CONFLICT);
    EXPECT_EQ(conflict.serverValue, "theirs");
}

TEST_F(StorageTest, AConflictWhoseFetchFailsIsStillAConflict) {
    Storage storage(account.get(), Storage::KEY_SCOPE_CLIENT);
    // The fetch after the conflict fails in three ways: the key is gone, the server has an error,
    // the connection breaks.
    for (const ScriptedAnswer& fetch : {ScriptedAnswer::code(404, "{}"), ScriptedAnswer::code(500, "{}"),
                                        ScriptedAnswer::cutConnection()}) {
        // The 409 is scripted, so the conflict does not depend on what the service holds.
        cloud.script("POST", "/storage/1.0/state", {ScriptedAnswer::code(409, "{}")});
        cloud.script("GET", "/storage/1.0/state", {fetch});
        Report r = wait(set(storage, "k", "mine"));
        // The caller learns of the conflict, not of the fetch's own failure; the server's value is
        // left empty.
        EXPECT_EQ(r.code, Storage::ERROR_CONFLICT);
        EXPECT_EQ(r.value, "mine");
        EXPECT_EQ(r.serverValue, "");
    }
}

TEST_F(StorageTest, AValueThisClientCannotReadIsNeverReplacedByTheNextSet) {
    Storage storage(account.get(), Storage::KEY_SCOPE_CLIENT);
    ASSERT_TRUE(wait(set(storage, "save", "mine 1")).success);
    // The first value names an encoding the client does not know; the second is proper base64
    // whose 40 bytes do not unpack.
    struct Case {
        const char* name;
        std::string value, encoding;
    } cases[] = {
        {"a newer encoding", "opaque bytes of a later client", "SDKv3"},
        {"damaged", localcloud::Base64::encode(std::string(40, '\x5D'), true), "SDKv2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service().write("acc1", "[my]/[client]/save", c.value, c.encoding);
        // A get that cannot decode the value must not keep its hash. If it did, the next set would
        // match the server's version and overwrite a value nobody here has read.
        EXPECT_EQ(wait(get(storage, "save")).code, Storage::ERROR_SERVICE_NOT_AVAILABLE);
        // The version that could not be read is not the one a set replaces.
        Report r = wait(set(storage, "save", "mine 2"));
        // The set still carries the hash of "mine 1", so the server refuses it. The conflict fetch
        // cannot read the value either and must not keep its hash.
        EXPECT_EQ(r.code, Storage::ERROR_CONFLICT);
        EXPECT_EQ(r.value, "mine 2");
        EXPECT_EQ(service().entry("acc1", "[my]/[client]/save")->value, c.value);
    }
}

TEST_F(StorageTest, AValueTooLargeForTheCompressedModeIsRefusedAsSuchWithoutARequest) {
    testing_support::LogCapture log;
    Storage storage(account.get(), Storage::KEY_SCOPE_CLIENT);
    // One byte more than 32 MiB, that is 33554433 bytes.
    const std::string big((size_t(32) << 20) + 1, 'x');
    // Uses the default mode of set(), which is the compressed one.
    Report r = wait(set(storage, "big", big));
    EXPECT_EQ(r.code, Storage::ERROR_MALFORMED_REQUEST);
    // The refused value comes back to the caller whole, as with other failures of a set.
    EXPECT_EQ(r.value.size(), big.size());
    EXPECT_TRUE(log.contains("Storage set refused: the value is too large"));
    EXPECT_TRUE(storageRequests().empty());
}

TEST_F(StorageTest, TheHashCacheSurvivesARestartAndIsKeptPerAccount) {
    {
        Storage storage(account.get(), Storage::KEY_SCOPE_CLIENT);
        ASSERT_TRUE(wait(set(storage, "k", "one")).success);
    }
    // Read before the next set replaces the entry, to be compared with the hash that set sends.
    const std::string hash = service().entry("acc1", "[my]/[client]/k")->hash;
    // A new storage (as after a restart of the game) reads the hash from its file.
    {
        Storage again(account.get(), Storage::KEY_SCOPE_CLIENT);
        ASSERT_TRUE(wait(set(again, "k", "two")).success);
    }
    // Another account on the same device has no hash for its own key.
    auto other = identity("acc2");
    {
        Storage theirs(other.get(), Storage::KEY_SCOPE_CLIENT);
        ASSERT_TRUE(wait(set(theirs, "k", "theirs")).success);
    }
    auto records = storageRequests();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].formParam("hash"), hash);
    // Same key and same device, yet no hash is sent: the one kept for acc1 must not be used for
    // acc2.
    EXPECT_EQ(records[2].formParam("hash"), "");
    EXPECT_TRUE(io::fileExists(appData.file("halvern_storage_hashes_acc1")));
    EXPECT_TRUE(io::fileExists(appData.file("halvern_storage_hashes_acc2")));
}

TEST_F(StorageTest, ValuesThatCannotBeDecodedReachOnErrorAndTheProcessGoesOn) {
    Storage storage(account.get(), Storage::KEY_SCOPE_CLIENT);
    // Decoding breaks at different points: characters outside base64, 40 bytes that are no LZMA
    // record, three bytes where the LZMA properties alone take five, and a single base64
    // character, whose six bits do not make a byte.
    struct Case {
        const char* key;
        std::string value;
    } cases[] = {
        {"badBase64", "*** not base64 ***"},
        {"badLzma", localcloud::Base64::encode(std::string(40, '\x5D'), true)},
        {"shortLzma", localcloud::Base64::encode("abc", true)},
        {"loneChar", "A"},
    };
    for (const Case& c : cases) {
        service().write("acc1", std::string("[my]/[client]/") + c.key, c.value, "SDKv2");
        // The server answers each get with success; the failure arises while the value is decoded
        // and still has to arrive as an ordinary report.
        Report r = wait(get(storage, c.key));
        EXPECT_FALSE(r.success) << c.key;
        EXPECT_EQ(r.code, Storage::ERROR_SERVICE_NOT_AVAILABLE) << c.key;
    }
    // And the storage still works.
    ASSERT_TRUE(wait(set(storage, "after", "fine")).success);
    EXPECT_EQ(wait(get(storage, "after")).value, "fine");
}

// A refusal is reported like any other failure: wait() also checks that the callback comes once
// and on the main thread.
TEST_F(StorageTest, EmptyKeysAndValuesAreRefusedWithoutARequest) {
    Storage storage(account.get(), Storage::KEY_SCOPE_CLIENT);
    Report emptyValue = wait(set(storage, "k", ""));
    EXPECT_EQ(emptyValue.code, Storage::ERROR_MALFORMED_REQUEST);
    EXPECT_EQ(emptyValue.key, "k");
    Report emptyKey = wait(set(storage, "", "v"));
    EXPECT_EQ(emptyKey.code, Storage::ERROR_MALFORMED_REQUEST);
    EXPECT_EQ(emptyKey.value, "v");
    Report emptyGet = wait(get(storage, ""));
    EXPECT_EQ(emptyGet.code, Storage::ERROR_MALFORMED_REQUEST);
    // The journal shows that none of the three calls reached the server.
    EXPECT_TRUE(storageRequests().empty());
}

TEST_F(StorageTest, FailureStatusesAndBadAnswers) {
    struct Case {
        const char* what;
        // Several answers are used up in turn, one for each request an operation makes.
        std::vector<ScriptedAnswer> answers;
        Storage::ErrorCode set;  // the code of a set answered so
        Storage::ErrorCode get;  // and of a get
    } cases[] = {
        {"503", {ScriptedAnswer::code(503, "down")}, Storage::ERROR_SERVICE_NOT_AVAILABLE,
         Storage::ERROR_SERVICE_NOT_AVAILABLE},
        {"400", {ScriptedAnswer::code(400, "bad")}, Storage::ERROR_MALFORMED_REQUEST, Storage::ERROR_MALFORMED_REQUEST},
        {"404", {ScriptedAnswer::code(404, "none")}, Storage::ERROR_NO_SUCH_KEY, Storage::ERROR_NO_SUCH_KEY},
        {"401 twice", {ScriptedAnswer::code(401), ScriptedAnswer::code(401)}, Storage::ERROR_SERVICE_NOT_AVAILABLE,
         Storage::ERROR_SERVICE_NOT_AVAILABLE},
        {"201", {ScriptedAnswer::code(201, R"([{"hash":"h","value":"v"}])")}, Storage::ERROR_SERVICE_NOT_AVAILABLE,
         Storage::ERROR_SERVICE_NOT_AVAILABLE},
        {"empty array", {ScriptedAnswer::code(200, "[]")}, Storage::ERROR_SERVICE_NOT_AVAILABLE,
         Storage::ERROR_SERVICE_NOT_AVAILABLE},
        {"not json", {ScriptedAnswer::code(200, "<html>")}, Storage::ERROR_SERVICE_NOT_AVAILABLE,
         Storage::ERROR_SERVICE_NOT_AVAILABLE},
        {"cut", {ScriptedAnswer::cutConnection()}, Storage::ERROR_NETWORK_FAILURE, Storage::ERROR_NETWORK_FAILURE},
    };
    // One storage serves all the rows, so each row also shows that the failure before it left the
    // storage usable.
    Storage storage(account.get(), Storage::KEY_SCOPE_CLIENT);
    const std::string hashFile = "halvern_storage_hashes_acc1";
    // A hash is put in place beforehand, so the test can see it neither replaced nor removed by a
    // failure, not even by a 404.
    qcs::StorageImpl::saveHash(hashFile, "[my]/[client]/k", "kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same answers are scripted for the set and, further down, for the get, as a scripted
        // answer is used up once given.
        cloud.script("POST", "/storage/1.0/state", c.answers);
        Report s = wait(set(storage, "k", "v"));
        EXPECT_FALSE(s.success);
        EXPECT_EQ(s.code, c.set);
        EXPECT_EQ(s.value, "v");
        cloud.script("GET", "/storage/1.0/state", c.answers);
        Report g = wait(get(storage, "k"));
        EXPECT_FALSE(g.success);
        EXPECT_EQ(g.code, c.get);
        EXPECT_EQ(qcs::StorageImpl::loadHash(hashFile, "[my]/[client]/k"), "kept") << "a failure stores no hash";
        // Nothing left over means that each scripted answer was asked for. In the 401 row this
        // shows that the client tries again once after the first refusal.
        EXPECT_EQ(cloud.scriptedLeft(), 0u);
    }
}

TEST_F(StorageTest, NoAnswerInTimeIsANetworkFailure) {
    // Half a second against answers held back for ten minutes, so the client's timeout ends the
    // wait.
    qcs::HttpClient::instance()->setDefaultTimeout(500);
    Storage storage(account.get(), Storage::KEY_SCOPE_CLIENT);
    // Two answers for whichever method comes: the first meets the set, the second the get.
    cloud.script("*", "/storage/1.0/state", {ScriptedAnswer::slow(10min), ScriptedAnswer::slow(10min)});
    EXPECT_EQ(wait(set(storage, "k", "v")).code, Storage::ERROR_NETWORK_FAILURE);
    EXPECT_EQ(wait(get(storage, "k")).code, Storage::ERROR_NETWORK_FAILURE);
    // The client is a shared instance, so the short timeout would stay in force for later tests.
    // The checks above are EXPECTs, which do not return early and skip this line.
    qcs::HttpClient::instance()->setDefaultTimeout(qcs::HttpClient::FALLBACK_TIMEOUT_MS);
}

TEST_F(StorageTest, NoCloudAtAllIsANetworkFailure) {
    // Points at port 1 of this machine in place of the fixture's cloud, so the requests never
    // reach a storage service.
    lang::Ptr<localcloud::TestIdentity> nowhere(
        new localcloud::TestIdentity("http://127.0.0.1:1", "app1", [] { return std::string("t"); }));
    Storage storage(nowhere.get(), Storage::KEY_SCOPE_CLIENT);
    EXPECT_EQ(wait(set(storage, "k", "v")).code, Storage::ERROR_NETWORK_FAILURE);
    EXPECT_EQ(wait(get(storage, "k")).code, Storage::ERROR_NETWORK_FAILURE);
}

TEST_F(StorageTest, OperationsOutliveTheirStorageAndItsIdentity) {
    std::vector<std::shared_ptr<Report>> reports;
    {
        auto id = identity("acc3");
        Storage storage(id.get(), Storage::KEY_SCOPE_CLIENT);
        // The first two requests to arrive are held for 300 ms, so work is still under way when
        // the block ends and destroys the storage, then this reference to the identity.
        cloud.script("*", "/storage/1.0/state", {ScriptedAnswer::slow(300ms), ScriptedAnswer::slow(300ms)});
        for (int i = 0; i < 8; ++i) reports.push_back(set(storage, "k" + std::to_string(i), "v"));
        reports.push_back(get(storage, "missing"));
    }
    for (auto& r : reports) {
        Report done = wait(r);
        // The eight sets have to succeed; the get of "missing" may end with no such key, as
        // nothing was stored under it.
        EXPECT_TRUE(done.success || done.code == Storage::ERROR_NO_SUCH_KEY) << done.key;
    }
    // Asks the service itself, so the writes are known to have arrived and not just to have been
    // reported.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(service().entry("acc3", "[my]/[client]/k" + std::to_string(i)));
}

TEST_F(StorageTest, ANullIdentityIsRefused) {
    try {
        Storage storage(nullptr, Storage::KEY_SCOPE_CLIENT);
        // Reached if the constructor does not throw, and then fails the test.
        FAIL();
    } catch (const qcs::CloudServiceException& e) {
        EXPECT_STREQ(e.what(), "Storage::Storage: Invalid 'identity' argument.");
        // An invalid argument has code -1.
        EXPECT_EQ(e.getErrorCode(), -1);
    }
}

}  // namespace
