/*
 * Checks what a caller can rely on when catching a cloud failure: the message comes back
 * unchanged, the code is -1 unless one was given, and the login-required failure can be caught as
 * the general one.
 */
#include <gtest/gtest.h>

#include "cloud/core/CloudServiceException.h"
#include "cloud/core/CloudServiceQuilmLoginRequiredException.h"

namespace {

TEST(CloudServiceExceptionTest, CodesAndMessages) {
    const qcs::CloudServiceException plain("no connection");
    EXPECT_EQ(plain.getErrorCode(), -1);
    EXPECT_STREQ(plain.what(), "no connection");
    const qcs::CloudServiceException refused("{\"error\":1}", 404);
    EXPECT_EQ(refused.getErrorCode(), 404);
    EXPECT_STREQ(refused.what(), "{\"error\":1}");
}

TEST(CloudServiceExceptionTest, LoginRequiredIsCaughtAsACloudFailureWithCodeMinusOne) {
    try {
        throw qcs::CloudServiceQuilmLoginRequiredException("Missing or invalid refresh token");
    } catch (const qcs::CloudServiceException& e) {
        EXPECT_EQ(e.getErrorCode(), -1);
        EXPECT_STREQ(e.what(), "Missing or invalid refresh token");
        // Caught by reference, so the thrown type is still there to ask for; a catch by value
        // would cut it down to the base and this cast would give null.
        EXPECT_NE(dynamic_cast<const qcs::CloudServiceQuilmLoginRequiredException*>(&e), nullptr);
    }
}

}  // namespace
