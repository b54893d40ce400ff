// Storage keys and value encodings as they go on the wire.
#include <gtest/gtest.h>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/Lzma.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "cloud/storage/StorageImpl.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Ptr.h"
#include "engine/util/BaseN.h"
#include "testing/cloud/TestIdentity.h"

namespace {

using qcs::StorageImpl;

// The identity's token is the fixed string "t" because the key tests use the identity only to
// construct a StorageImpl.
lang::Ptr<localcloud::TestIdentity> anyIdentity() {
    return lang::Ptr<localcloud::TestIdentity>(
        new localcloud::TestIdentity("http://127.0.0.1:1", "app", [] { return std::string("t"); }));
}

// Scope 1 puts the key under [my]/[client]/, scope 2 adds [distChannel]/, scope 0 sends the key
// untouched, and 5 and -1 escape it without a prefix. In the escaped cases a byte other than an
// ASCII letter or digit becomes an underscore and its hex value without zero padding, so a tab
// gives _9. Bytes from 0x80 up are expected sign-extended to 32 bits: 0xC3 gives _FFFFFFC3.
TEST(StorageKey, EscapedUnderItsScope) {
    struct Case {
        int scope;
        std::string key;
        std::string sent;
    } cases[] = {
        {1, "save/slot 1", "[my]/[client]/save_2Fslot_201"},
        {0, "save/slot 1", "save/slot 1"},
        {5, "save/slot 1", "save_2Fslot_201"},
        {-1, "save/slot 1", "save_2Fslot_201"},
        {2, "k", "[my]/[client]/[distChannel]/k"},
        {1, "a_b", "[my]/[client]/a_5Fb"},
        {1, "tab\there", "[my]/[client]/tab_9here"},
        {1, std::string("nul\0x", 5), "[my]/[client]/nul_0x"},
        {1, "\xC3\xA9t\xC3\xA9", "[my]/[client]/_FFFFFFC3_FFFFFFA9t_FFFFFFC3_FFFFFFA9"},
        {1, "\x7F\x80", "[my]/[client]/_7F_FFFFFF80"},
        {1, "AZaz09", "[my]/[client]/AZaz09"},
        {1, "", "[my]/[client]/"},
    };
    auto identity = anyIdentity();
    for (const Case& c : cases) {
        // Several cases share one key, so a failure needs the scope as well to tell which case it
        // was.
        SCOPED_TRACE(c.scope);
        EXPECT_EQ(StorageImpl(identity.get(), c.scope).makeStorageKey(c.key), c.sent) << c.key;
    }
}

TEST(StorageValue, PlainIsSentAsItIsAndCompressedAsUnpaddedBase64OfTheRecord) {
    const std::string value = "{\"level\":3,\"coins\":[1,2,3]}";
    EXPECT_EQ(StorageImpl::encodeValue(value, "SDKv1"), value);
    for (size_t length : {size_t(1), size_t(2), size_t(3), size_t(100), size_t(100000)}) {
        const std::string text = cloud_test::randomBytes(length, static_cast<uint32_t>(length));
        const std::string sent = StorageImpl::encodeValue(text, "SDKv2");
        EXPECT_EQ(sent.find('='), std::string::npos);
        // The accepted alphabet is the URL one, with - and _ where plain base64 has + and /.
        EXPECT_EQ(sent.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        // Undoing the two layers by hand pins the wire format itself, which a round trip through
        // decodeValue alone would not.
        EXPECT_EQ(qcs::lzmaDecompress(util::Base64::decode(sent)), text);
        EXPECT_EQ(StorageImpl::decodeValue(sent, "SDKv2"), text);
        // No encoding in the answer means the compressed form too.
        EXPECT_EQ(StorageImpl::decodeValue(sent, ""), text);
    }
}

TEST(StorageValue, UndecodableValuesThrowWhatTheReadCatches) {
    EXPECT_THROW(StorageImpl::decodeValue("not*base64", "SDKv2"), lang::Exception);
    try {
        // The text is valid base64, so this failure arises after that layer and carries the
        // service error code.
        StorageImpl::decodeValue(util::Base64::encode("thirteen or more bytes of nothing"), "SDKv2");
        FAIL() << "garbage decoded";
    } catch (const qcs::CloudServiceException& e) {
        EXPECT_EQ(e.getErrorCode(), -2);
    }
    // The plain encoding passes the same text through without trying to decode it.
    EXPECT_EQ(StorageImpl::decodeValue("not*base64", "SDKv1"), "not*base64");
}

}  // namespace
