/*
 * Checks OAuth 1.0a request signing from the inside out: the normalised URI, the sorted and
 * encoded parameters, the base string, the HMAC-SHA1 signature and the finished header. Nonce and
 * timestamp are passed in as arguments, which makes the output repeatable and lets it be compared
 * with fixed texts.
 */
#include <gtest/gtest.h>

#include "cloud/core/HmacSha1.h"
#include "cloud/social/linux/OAuthSigner.h"

namespace {

using social::OAuthSigner;

// The worked example published with OAuth Core 1.0a (Appendix A): a GET of
// a photo with an access token.
const OAuthSigner::Credentials EXAMPLE = {"dpx95u4j0o4d8s18", "kd24iq12o263ja94", "nnpp935s01sl7vtp",
                                          "pfkkdhi9sl3r4s00"};
const char* const EXAMPLE_URL = "http://photos.example.net/photos?file=vacation.jpg&size=original";
const char* const EXAMPLE_BASE =
    "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpx95u4j0o4d8s18%26"
    "oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096%26"
    "oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal";

TEST(OAuthSigner, ReproducesThePublishedWorkedExample) {
    const qcs::ParameterList oauth = OAuthSigner::oauthParameters(EXAMPLE, "kllo9940pd9333jh", 1191242096);
    EXPECT_EQ(OAuthSigner::baseString("GET", EXAMPLE_URL, oauth), EXAMPLE_BASE);
    EXPECT_EQ(OAuthSigner::signature(EXAMPLE_BASE, EXAMPLE.consumerSecret, EXAMPLE.tokenSecret),
              "tR3+Ty81lMeYAr/Fid0kMTYa/WM=");
    // The signature comes last in the header and is percent-encoded there: its "+", "/" and "="
    // turn into %2B, %2F and %3D.
    EXPECT_EQ(OAuthSigner::authorizationHeader("GET", EXAMPLE_URL, {}, EXAMPLE, "kllo9940pd9333jh", 1191242096),
              "Authorization: OAuth oauth_consumer_key=\"dpx95u4j0o4d8s18\", oauth_nonce=\"kllo9940pd9333jh\", "
              "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"1191242096\", "
              "oauth_token=\"nnpp935s01sl7vtp\", oauth_version=\"1.0\", "
              "oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\"");
}

TEST(OAuthSigner, BaseStringUriIsNormalised) {
    // Scheme and host are lowercased but the path keeps its case. Port 80 is dropped for http and
    // 443 for https, while 8080 stays. Query and fragment go, and an empty path becomes "/".
    // Another scheme, no scheme or a user part gives an empty string.
    const struct {
        const char* url;
        const char* uri;
    } cases[] = {{"HTTP://Example.COM:80/r%20v/X?id=123", "http://example.com/r%20v/X"},
                 {"https://www.example.net:8080/?q=1", "https://www.example.net:8080/"},
                 {"https://api.example.com:443/1.1/x.json#frag", "https://api.example.com/1.1/x.json"},
                 {"http://127.0.0.1:4711", "http://127.0.0.1:4711/"},
                 {"ftp://example.com/x", ""},
                 {"example.com/x", ""},
                 {"http://user@example.com/x", ""}};
    for (const auto& c : cases) EXPECT_EQ(OAuthSigner::baseStringUri(c.url), c.uri) << c.url;
}

TEST(OAuthSigner, ParametersAreEncodedThenSortedByNameAndValue) {
    // The URL's query counts; names that repeat sort by value.
    const std::string base = OAuthSigner::baseString(
        "post", "http://h/p?b=2&a=3+x", {{"a", "1"}, {"status", "Hi & bye, ~ok! \xC3\xA9"}, {"a", "1"}});
    // Values are encoded twice, once as parameters and once inside the base string. The "+" in
    // "a=3+x" is read as a space, becomes %20 and then %2520. Both a=1 pairs survive, ahead of
    // a=3, and the method is uppercased.
    EXPECT_EQ(base, "POST&http%3A%2F%2Fh%2Fp&a%3D1%26a%3D1%26a%3D3%2520x%26b%3D2%26status%3DHi%2520%2526%2520bye%252C%2520~ok%2521%2520%25C3%25A9");
}

TEST(OAuthSigner, SecretsAreEncodedIntoTheKeyAndAnEmptyTokenIsLeftOut) {
    OAuthSigner::Credentials noToken = {"key", "c&s", "", ""};
    const qcs::ParameterList oauth = OAuthSigner::oauthParameters(noToken, "n", 1);
    for (const auto& pair : oauth) EXPECT_NE(pair.first, "oauth_token");
    // The key is "c%26s&": a different secret gives a different signature.
    EXPECT_NE(OAuthSigner::signature("x", "c&s", ""), OAuthSigner::signature("x", "c", "s"));
    // Builds the same MAC by hand. The "&" that joins the two secrets stays in the key even when
    // the token secret is empty.
    qcs::HmacSha1 hmac("c%26s&");
    hmac.update("x");
    EXPECT_EQ(OAuthSigner::signature("x", "c&s", ""), OAuthSigner::base64(hmac.final()));
}

TEST(OAuthSigner, NoncesDifferAndBase64Pads) {
    EXPECT_NE(OAuthSigner::newNonce(), OAuthSigner::newNonce());
    EXPECT_EQ(OAuthSigner::newNonce().size(), 32u);
    EXPECT_EQ(OAuthSigner::base64(""), "");
    EXPECT_EQ(OAuthSigner::base64("f"), "Zg==");
    EXPECT_EQ(OAuthSigner::base64("fo"), "Zm8=");
    EXPECT_EQ(OAuthSigner::base64("foo"), "Zm9v");
    // Bytes above 0x7F must be taken as unsigned. These three split into the digits 63, 63, 59 and
    // 61, which are "//79".
    EXPECT_EQ(OAuthSigner::base64("\xff\xfe\xfd"), "//79");
}

}  // namespace
