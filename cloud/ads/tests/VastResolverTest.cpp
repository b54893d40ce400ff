// The wrapper chain of video ad documents, fetched over real HTTP from the
// local cloud's content service.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cloud/ads/VastResolver.h"
#include "cloud/core/CloudServiceException.h"
#include "testing/cloud/ContentService.h"
#include "testing/cloud/LocalCloud.h"

namespace {

using localcloud::ContentService;
using localcloud::ScriptedAnswer;
using qcs::CloudServiceException;
using qcs::ads::VastResolver;
using namespace std::chrono_literals;

const std::string AGENT = "User-Agent: tessel-test/1.0";

std::string wrapper(const std::string& next, const std::string& tag) {
    return "<VAST><Ad><Wrapper><Impression>https://t.test/imp-" + tag + "</Impression><VASTAdTagURI>" + next +
           "</VASTAdTagURI><Creatives><Creative><Linear><TrackingEvents><Tracking event=\"start\">"
           "https://t.test/start-" + tag + "</Tracking></TrackingEvents></Linear></Creative></Creatives>"
           "</Wrapper></Ad></VAST>";
}

std::string inlineAd(const std::string& tag, const std::string& delivery = "progressive") {
    return "<VAST><Ad><InLine><Impression>https://t.test/imp-" + tag + "</Impression><Creatives><Creative>"
           "<Linear><TrackingEvents><Tracking event=\"start\">https://t.test/start-" + tag + "</Tracking>"
           "</TrackingEvents><VideoClicks><ClickThrough>https://c.test/" + tag + "</ClickThrough></VideoClicks>"
           "<MediaFiles><MediaFile type=\"video/mp4\" delivery=\"" + delivery + "\">https://v.test/" + tag +
           ".mp4</MediaFile></MediaFiles></Linear></Creative></Creatives></InLine></Ad></VAST>";
}

std::vector<std::string> values(const qcs::ads::VastTable& table, const std::string& key) {
    std::vector<std::string> out;
    auto [begin, end] = table.equal_range(key);
    for (auto it = begin; it != end; ++it) out.push_back(it->second);
    return out;
}

class VastResolverTest : public ::testing::Test {
protected:
    VastResolverTest() {
        auto service = std::make_unique<ContentService>();
        content = service.get();
        cloud.addService(std::move(service));
        cloud.start();
    }
    std::string url(const std::string& name) const { return cloud.address() + ContentService::path(name); }
    void put(const std::string& name, const std::string& text) { content->put(name, text, "application/xml"); }
    // The message of the failure resolve throws.
    std::string failure(const std::string& text, const std::shared_ptr<std::atomic<bool>>& cancel = nullptr) {
        try {
            VastResolver::resolve(text, AGENT, cancel);
        } catch (const CloudServiceException& e) {
            return e.what();
        }
        return "(no failure)";
    }

    localcloud::LocalCloud cloud;
    ContentService* content = nullptr;
};

TEST_F(VastResolverTest, InlineDocumentNeedsNoFetch) {
    const VastResolver::Result r = VastResolver::resolve(inlineAd("a"), AGENT);
    EXPECT_EQ(r.mediaUrl, "https://v.test/a.mp4");
    EXPECT_EQ(r.clickThrough, "https://c.test/a");
    EXPECT_EQ(r.cacheable, true);
    EXPECT_TRUE(cloud.journal().empty());
}

TEST_F(VastResolverTest, ChainOfTwoWrappersMergesThreeTables) {
    put("b.xml", wrapper(url("c.xml"), "b"));
    put("c.xml", inlineAd("c", "streaming"));
    const VastResolver::Result r = VastResolver::resolve(wrapper(url("b.xml"), "a"), AGENT);
    EXPECT_EQ(values(r.table, "Impression"),
              (std::vector<std::string>{"https://t.test/imp-a", "https://t.test/imp-b", "https://t.test/imp-c"}));
    EXPECT_EQ(values(r.table, "start"), (std::vector<std::string>{"https://t.test/start-a", "https://t.test/start-b",
                                                                  "https://t.test/start-c"}));
    EXPECT_EQ(values(r.table, "VASTAdTagURI"), (std::vector<std::string>{url("b.xml"), url("c.xml")}));
    EXPECT_EQ(r.mediaUrl, "https://v.test/c.mp4");
    EXPECT_EQ(r.cacheable, false);
    const auto journal = cloud.journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].path, "/content/b.xml");
    EXPECT_EQ(journal[1].path, "/content/c.xml");
    for (const auto& record : journal) {
        EXPECT_EQ(record.method, "GET");
        EXPECT_EQ(record.header("User-Agent"), "tessel-test/1.0");
        EXPECT_EQ(record.header("X-Access-Token"), "");
    }
}

TEST_F(VastResolverTest, LoopFailsBeforeTheRepeatedTableIsMerged) {
    put("b.xml", wrapper(url("c.xml"), "b"));
    put("c.xml", wrapper(url("b.xml"), "c"));
    EXPECT_EQ(failure(wrapper(url("b.xml"), "a")), "Duplicate URIs found - possible loop detected");
    EXPECT_EQ(cloud.journal().size(), 2u);
}

TEST_F(VastResolverTest, FailuresOfTheChain) {
    put("empty.xml", "<VAST><Ad><InLine><Impression>https://t.test/i</Impression></InLine></Ad></VAST>");
    put("bad.xml", "this is no document");
    struct Row {
        const char* name;
        std::string text;
        std::vector<ScriptedAnswer> script;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"missing", wrapper(url("missing.xml"), "a"), {}, "404 Not Found"},
        {"503", wrapper(url("empty.xml"), "a"), {ScriptedAnswer::code(503)}, "503 Service Unavailable"},
        {"no media", wrapper(url("empty.xml"), "a"), {}, "No MediaFile provided"},
        {"no media inline", "<VAST/>", {}, "No MediaFile provided"},
        {"not a document", wrapper(url("bad.xml"), "a"), {}, "No MediaFile provided"},
        {"cut", wrapper(url("empty.xml"), "a"), {ScriptedAnswer::cutConnection()}, ""},
        {"not http", wrapper("file:///etc/passwd", "a"), {}, "Refused wrapper address"},
        {"credentials", wrapper("http://user:pw@127.0.0.1/x", "a"), {}, "Refused wrapper address"},
    };
    for (const Row& row : rows) {
        cloud.clearScripts();
        if (!row.script.empty()) cloud.script("GET", "/content/*", row.script);
        const std::string message = failure(row.text);
        if (row.expected.empty())
            EXPECT_NE(message, "(no failure)") << row.name;
        else
            EXPECT_EQ(message, row.expected) << row.name;
    }
}

// The media file and the click-through are outside input: web addresses
// only, refused as they come out of the documents.
TEST_F(VastResolverTest, MediaFilesAndClickThroughsAreWebAddressesOnly) {
    const auto ad = [](const std::string& media, const std::string& click) {
        return "<VAST><Ad><InLine><Creatives><Creative><Linear><VideoClicks><ClickThrough>" + click +
               "</ClickThrough></VideoClicks><MediaFiles><MediaFile type=\"video/mp4\">" + media +
               "</MediaFile></MediaFiles></Linear></Creative></Creatives></InLine></Ad></VAST>";
    };
    struct Row {
        const char* address;
        bool web;
    };
    const Row rows[] = {
        {"https://v.test/a.mp4", true},    {"HTTP://v.test/a.mp4", true},   {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},    {"data:video/mp4;base64,AAAA", false},
        {"content://media/1", false},      {"/sdcard/a.mp4", false},        {"https:///a.mp4", false},
        {"javascript:x//http://v.test/", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        if (row.web)
            EXPECT_EQ(VastResolver::resolve(ad(row.address, "https://c.test/"), AGENT).mediaUrl, row.address);
        else
            EXPECT_EQ(failure(ad(row.address, "https://c.test/")), "Refused MediaFile address");
        // A click-through of another scheme is dropped; the ad plays without it.
        EXPECT_EQ(VastResolver::resolve(ad("https://v.test/a.mp4", row.address), AGENT).clickThrough,
                  row.web ? row.address : "");
    }
    EXPECT_TRUE(cloud.journal().empty());
}

TEST_F(VastResolverTest, StatusTravelsAsTheCode) {
    try {
        VastResolver::resolve(wrapper(url("missing.xml"), "a"), AGENT);
        FAIL() << "no failure";
    } catch (const CloudServiceException& e) {
        EXPECT_EQ(e.getErrorCode(), 404);
    }
}

// A server that makes up a fresh address for every wrapper is not followed
// for ever.
TEST_F(VastResolverTest, ChainOfFreshAddressesStopsAtTheCap) {
    const int documents = VastResolver::MAX_WRAPPERS + 3;
    for (int i = 1; i <= documents; ++i)
        put("w" + std::to_string(i) + ".xml", wrapper(url("w" + std::to_string(i + 1) + ".xml"), std::to_string(i)));
    const std::string message = failure(wrapper(url("w1.xml"), "0"));
    EXPECT_EQ(message, "Too many wrappers - more than 5 documents");
    EXPECT_EQ(cloud.journal().size(), static_cast<size_t>(VastResolver::MAX_WRAPPERS));
}

TEST_F(VastResolverTest, ExactlyTheCapStillResolves) {
    for (int i = 1; i < VastResolver::MAX_WRAPPERS; ++i)
        put("w" + std::to_string(i) + ".xml", wrapper(url("w" + std::to_string(i + 1) + ".xml"), std::to_string(i)));
    put("w" + std::to_string(VastResolver::MAX_WRAPPERS) + ".xml", inlineAd("end"));
    EXPECT_EQ(VastResolver::resolve(wrapper(url("w1.xml"), "0"), AGENT).mediaUrl, "https://v.test/end.mp4");
}

TEST_F(VastResolverTest, DocumentAboveTheSizeCapFails) {
    put("huge.xml", "<VAST>" + std::string(VastResolver::MAX_DOCUMENT_BYTES, ' ') + "</VAST>");
    EXPECT_NE(failure(wrapper(url("huge.xml"), "a")), "(no failure)");
}

// A set flag stops the chain before its next fetch.
TEST_F(VastResolverTest, CancelledChainFetchesNothingMore) {
    put("b.xml", inlineAd("b"));
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    EXPECT_EQ(failure(wrapper(url("b.xml"), "a"), cancel), "Cancelled");
    EXPECT_TRUE(cloud.journal().empty());
    // An inline document needs no fetch: the flag does not matter to it.
    EXPECT_EQ(VastResolver::resolve(inlineAd("a"), AGENT, cancel).mediaUrl, "https://v.test/a.mp4");
}

}  // namespace
