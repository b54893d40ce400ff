/*
 * Checks how a service request is put together, from percent-encoding single bytes up to the full
 * address, header lines and body. Parameters are encoded and joined into a query or a form body,
 * bodies add their bytes and header lines to a Request, and a HalvernRequest or AppRequest becomes
 * a Request once an identity supplies the server address and client id. Nothing is sent: the tests
 * read back the built text, so the expected strings fix the exact order and spelling.
 */
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cloud/core/AppRequest.h"
#include "cloud/core/CompressGzip.h"
#include "cloud/core/FormDataBody.h"
#include "cloud/core/HalvernRequest.h"
#include "cloud/core/Identity.h"
#include "cloud/core/JsonBody.h"
#include "cloud/core/Parameters.h"
#include "cloud/core/ProtoBufBody.h"
#include "cloud/core/Request.h"
#include "testing/TempDir.h"

namespace {

using qcs::ParameterList;
using qcs::Request;

// Copies the header lines in the order the request holds them. The two iterators come from
// separate getHeaders() calls, so that method has to return a reference to one container and not a
// copy.
std::vector<std::string> lines(const Request& request) {
    return {request.getHeaders().begin(), request.getHeaders().end()};
}

// Only the address parts matter to the service requests.
class AddressIdentity : public qcs::Identity {
public:
    AddressIdentity(std::string server, std::string client)
        : server(std::move(server)), client(std::move(client)) {}
    void login() override {}
    std::string getAccessToken(int) override { return ""; }
    std::string getSegments() override { return ""; }
    void clearAccessToken() override {}
    std::string getServerAddress() override { return server; }
    std::string getClientId() override { return client; }
    std::string server, client;
};

// Bytes from 0x80 up are negative where char is signed, so they must be made unsigned before the
// hex digits are taken. The zero byte is built with std::string(1, '\0'), because a plain literal
// would end there and give an empty string.
TEST(UrlEncodeTest, KeepsOnlyUnreservedBytes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"a b", "a%20b"},
        {"+/=&%?#", "%2B%2F%3D%26%25%3F%23"},
        {"\n", "%0A"},
        {std::string(1, '\x07'), "%07"},
        {std::string(1, '\0'), "%00"},
        {"\xE4\xFF", "%E4%FF"},
        {"", ""},
        {"*&=/%", "%2A%26%3D%2F%25"},
        // Multi-byte UTF-8: every byte on its own.
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "%C3%A9t%C3%A9%20%E2%82%AC"},
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
    };
    for (const Case& c : cases) EXPECT_EQ(qcs::urlEncode(c.in), c.out) << c.in;
}

// Every byte value survives encoding and a decoder of the test's own; only
// the 66 unreserved characters stay as they are.
TEST(UrlEncodeTest, AllByteValuesRoundTrip) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    const std::string encoded = qcs::urlEncode(bytes);
    std::string decoded;
    size_t kept = 0;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            ++kept;
            decoded += encoded[i];
            continue;
        }
        // Two digits must follow the percent sign. The string is not empty inside the loop, so
        // size() - 1 cannot wrap around.
        ASSERT_LE(i + 2, encoded.size() - 1);
        const std::string digits = encoded.substr(i + 1, 2);
        // Only upper-case hex digits are accepted. The check also keeps std::stoi from throwing on
        // other text.
        ASSERT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << digits;
        decoded += static_cast<char>(std::stoi(digits, nullptr, 16));
        // Skips the two digits; the loop's own step then passes the percent sign.
        i += 2;
    }
    EXPECT_EQ(decoded, bytes);
    EXPECT_EQ(kept, qcs::URL_SAFE_CHARACTERS.size());
    EXPECT_EQ(qcs::URL_SAFE_CHARACTERS.size(), 66u);
    // 256 - 66 = 190 bytes are encoded as three characters each, so the total is 66 + 570 = 636.
    EXPECT_EQ(encoded.size(), 66u + 3u * 190u);
}

// Under a single-byte locale in which 0xE4 is a letter, the byte is still
// encoded: the kept set is the 66 ASCII characters, not the locale's letters.
TEST(UrlEncodeTest, IgnoresTheLocalesLetters) {
    testing_support::TempDir dir;
    const std::string made = dir.file("latin1");
    // Compiles a Latin-1 locale into the temporary directory. The command's result is ignored,
    // because the setlocale() and isalnum() checks below show whether it worked.
    const std::string command = "localedef -c -i en_US -f ISO-8859-1 '" + made + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());
    const char* savedPath = std::getenv("LOCPATH");
    // Copied before setenv(), which may invalidate the pointer that getenv() returned. The same
    // holds for the locale name below, which a later setlocale() call may overwrite.
    const std::string oldPath = savedPath ? savedPath : "";
    const std::string oldLocale = std::setlocale(LC_CTYPE, nullptr);
    ::setenv("LOCPATH", dir.path().c_str(), 1);
    const bool active = std::setlocale(LC_CTYPE, "latin1") != nullptr;
    const bool letter = active && std::isalnum(0xE4);
    // Has to run while the new locale is active. The result is checked only after the locale and
    // LOCPATH are restored, since a skip leaves the test at once and would otherwise leave both
    // changed for later tests.
    const std::string encoded = qcs::urlEncode("a\xE4\xF1 z");
    std::setlocale(LC_CTYPE, oldLocale.c_str());
    if (savedPath) {
        ::setenv("LOCPATH", oldPath.c_str(), 1);
    } else {
        ::unsetenv("LOCPATH");
    }
    if (!letter) GTEST_SKIP() << "no single-byte locale could be made (localedef and the locales data)";
    EXPECT_EQ(encoded, "a%E4%F1%20z");
}

// The "&" is added only when the text so far is not empty. A parameter with an empty value keeps
// its "=", and repeated names are all kept.
TEST(UrlEncodeTest, JoinerAppendsOneEncodedPair) {
    EXPECT_EQ(qcs::appendEncodedParameter("", {"a", "1"}), "a=1");
    EXPECT_EQ(qcs::appendEncodedParameter("a=1", {"b", "x y"}), "a=1&b=x%20y");
    EXPECT_EQ(qcs::appendEncodedParameter("a=1", {"name", ""}), "a=1&name=");
    EXPECT_EQ(qcs::formEncode({{"publicAccountId", "p1"}, {"publicAccountId", "p+2"}}),
              "publicAccountId=p1&publicAccountId=p%2B2");
}

TEST(RequestTest, UrlWithoutParametersIsUnchanged) {
    EXPECT_EQ(Request("http://h/p?x=1").getUrl(), "http://h/p?x=1");
}

// Names are encoded as well as values. Duplicates stay in the order they were added, and an empty
// name still gives its pair, "=x".
TEST(RequestTest, QueryJoinsEncodedPairsInOrder) {
    Request request("http://h/p");
    request.addParameter({"a b", "x&y"});
    request.addParameter({"k", ""});
    request.addParameter({"", "x"});
    request.addParameter({"a b", "2"});
    EXPECT_EQ(request.getUrl(), "http://h/p?a%20b=x%26y&k=&=x&a%20b=2");
}

// The first parameter is joined with "?" whatever the address holds, so a caller should put the
// query either in the address or in the parameters, not in both.
TEST(RequestTest, AddressAlreadyHoldingAQueryIsUsedAsItIs) {
    Request request("http://h/p?x=1");
    request.addParameter({"y", "2"});
    EXPECT_EQ(request.getUrl(), "http://h/p?x=1?y=2");
}

// The whole line is the key: the repeated token line is kept once, and the body's own line is
// sorted in among the others.
TEST(RequestTest, HeaderLinesAreUniqueAndSorted) {
    Request request("u");
    request.addHeader("X-Access-Token: t");
    request.addHeader("Quilm-Sgs: s");
    request.addHeader("X-Access-Token: t");
    request.setBody(qcs::JsonBody(util::JSON()));
    EXPECT_EQ(lines(request), (std::vector<std::string>{"Content-type: application/json", "Quilm-Sgs: s",
                                                        "X-Access-Token: t"}));
}

TEST(RequestTest, BodiesGiveTheirBytesAndLines) {
    util::JSON json;
    json["b"] = std::string("x");
    json["a"] = 1;
    Request jsonRequest("u");
    jsonRequest.setBody(qcs::JsonBody(json));
    // JSON members come out in key order although "b" was set first, while the form below keeps
    // the order of its list.
    EXPECT_EQ(jsonRequest.getBody(), "{\"a\":1,\"b\":\"x\"}");

    Request form("u");
    form.setBody(qcs::FormDataBody(ParameterList{{"n", "a b"}, {"m", "&"}}));
    EXPECT_EQ(form.getBody(), "n=a%20b&m=%26");
    EXPECT_EQ(lines(form), (std::vector<std::string>{"Content-type: application/x-www-form-urlencoded"}));

    // The length is given because the data holds a zero byte, at which the literal would otherwise
    // be cut.
    const std::string bytes("\x08\x96\x01\x00\xFF", 5);
    qcs::ProtoBufBody proto(bytes);
    Request gzip("u");
    gzip.setBody(qcs::CompressGzip(&proto));
    // The wrapper only adds the encoding line here; getBody() still returns the uncompressed
    // bytes.
    EXPECT_EQ(gzip.getBody(), bytes);
    EXPECT_EQ(lines(gzip),
              (std::vector<std::string>{"Content-Encoding: gzip", "Content-Type: application/protobuf"}));
}

// Lines are compared with case, so "Content-Type" and "Content-type" are two different lines, and
// the capital "T" sorts first.
TEST(RequestTest, SecondBodyIsAppendedAndKeepsBothLines) {
    Request request("u");
    request.setBody(qcs::ProtoBufBody("ab"));
    request.setBody(qcs::FormDataBody(ParameterList{{"k", "v"}}));
    EXPECT_EQ(request.getBody(), "abk=v");
    EXPECT_EQ(lines(request), (std::vector<std::string>{"Content-Type: application/protobuf",
                                                        "Content-type: application/x-www-form-urlencoded"}));
}

TEST(RequestTest, CopiesAreDeep) {
    Request a("http://a");
    a.addParameter({"p", "1"});
    a.addHeader("H: 1");
    a.setTimeout(5);
    Request b(a);
    b.addParameter({"q", "2"});
    b.addHeader("H: 2");
    b.setUrl("http://b");
    b.setTimeout(6);
    EXPECT_EQ(a.getUrl(), "http://a?p=1");
    EXPECT_EQ(a.getHeaders().size(), 1u);
    EXPECT_EQ(a.getTimeout(), 5);
    a = b;
    // Assignment replaces the address, parameters and headers of a. The "H: 3" added to b
    // afterwards must not show up in a, which keeps two lines.
    EXPECT_EQ(a.getUrl(), "http://b?p=1&q=2");
    b.addHeader("H: 3");
    EXPECT_EQ(a.getHeaders().size(), 2u);
}

// Names are matched with case: "n" changes both entries in place, while "N" finds none and is
// appended.
TEST(ParametersTest, SetParameterChangesEveryMatchOrAppends) {
    ParameterList list{{"n", "1"}, {"m", "x"}, {"n", "2"}};
    qcs::setParameter(list, "n", "v");
    EXPECT_EQ(list, (ParameterList{{"n", "v"}, {"m", "x"}, {"n", "v"}}));
    qcs::setParameter(list, "N", "w");
    EXPECT_EQ(list, (ParameterList{{"n", "v"}, {"m", "x"}, {"n", "v"}, {"N", "w"}}));
    EXPECT_EQ(qcs::formEncode({}), "");
}

TEST(ParametersTest, ToJsonKeepsTheLastValueOfAName) {
    const util::JSON json = qcs::toJson({{"a", "1"}, {"b", "x"}, {"a", "2"}});
    EXPECT_EQ(json.toString(0), "{\"a\":\"2\",\"b\":\"x\"}");
    // An empty list gives a null value and not an empty object.
    EXPECT_TRUE(qcs::toJson({}).isNull());
}

// The address is server, service, version and path joined by slashes. The time-out stays 0 until
// one is set, and setting 0 again brings that state back.
TEST(HalvernRequestTest, BuildsTheAddressOnTheIdentitysServer) {
    AddressIdentity identity("http://s:1", "app7");
    qcs::HalvernRequest request("storage", "1.0", "state");
    request.addParameter({"key", "a b"}).addHeader("H: v");
    const Request built = request.toRequest(&identity);
    EXPECT_EQ(built.getUrl(), "http://s:1/storage/1.0/state?key=a%20b");
    EXPECT_EQ(built.getTimeout(), 0);
    EXPECT_EQ(lines(built), (std::vector<std::string>{"H: v"}));

    request.setTimeout(15000);
    EXPECT_EQ(request.toRequest(&identity).getTimeout(), 15000);
    request.setTimeout(0);
    EXPECT_EQ(request.toRequest(&identity).getTimeout(), 0);
}

// Conversion must leave the source as it was. As setBody() appends, a shared body would show here
// as "xyxy" instead of "xy".
TEST(HalvernRequestTest, ConvertingTwiceGivesEqualRequests) {
    AddressIdentity identity("http://s", "c");
    qcs::HalvernRequest request("identity", "2.0", "time");
    request.addHeader("A: 1").setBody(qcs::ProtoBufBody("xy"));
    const Request first = request.toRequest(&identity);
    const Request second = request.toRequest(&identity);
    EXPECT_EQ(first.getUrl(), second.getUrl());
    EXPECT_EQ(first.getHeaders(), second.getHeaders());
    EXPECT_EQ(second.getBody(), "xy");
    EXPECT_EQ(second.getHeaders().size(), 2u);
    EXPECT_EQ(second.getUrl().find("URL_NOT_SET"), std::string::npos);
}

// Parts are joined as given: a server ending in a slash yields a double slash, and an empty path
// leaves a trailing one.
TEST(HalvernRequestTest, NothingIsNormalised) {
    AddressIdentity identity("http://s/", "c");
    EXPECT_EQ(qcs::HalvernRequest("a", "1", "").toRequest(&identity).getUrl(), "http://s//a/1/");
    qcs::HalvernRequest versioned("a", "1", "x/y");
    versioned.setVersion("3.0");
    EXPECT_EQ(versioned.getVersion(), "3.0");
    EXPECT_EQ(versioned.toRequest(&identity).getUrl(), "http://s//a/3.0/x/y");
}

// The path "assets" becomes "apps/client-9/assets". The client id comes from the identity, so it
// can only be filled in at conversion, and this has to work through a base class reference too.
TEST(AppRequestTest, PutsTheApplicationBeforeThePath) {
    AddressIdentity identity("https://s", "client-9");
    qcs::AppRequest request("apdrive", "1", "assets");
    request.addParameter({"name", "A"});
    // Through the base class, as the authenticated client converts it.
    const qcs::HalvernRequest& base = request;
    EXPECT_EQ(base.toRequest(&identity).getUrl(), "https://s/apdrive/1/apps/client-9/assets?name=A");
}

}  // namespace
