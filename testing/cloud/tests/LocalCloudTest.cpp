#include <gtest/gtest.h>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpRequestException.h"
#include "testing/cloud/LocalCloud.h"

using namespace std::chrono_literals;
using localcloud::LocalCloud;
using localcloud::ScriptedAnswer;

TEST(LocalCloud, EchoAnswersWithAToken) {
    LocalCloud cloud;
    cloud.start();
    std::string token = cloud.tokens().issue("access", "dev1", 0, 3600s).value;
    lang::Ptr<net::HttpRequest> request = new net::HttpRequest();
    request->setHeader("X-Access-Token: " + token);
    net::HttpResponse r = request->executeGet(cloud.address() + "/echo/1.0/x?a%20b=x%26y&k=");
    EXPECT_EQ(r.status, 200) << r.body;
    auto journal = cloud.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].query, "a%20b=x%26y&k=");
}
