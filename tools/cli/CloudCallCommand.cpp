// tessel cloud call: one service request through the cloud client's HTTP
// spine, for trying a route of a cloud (build/bin/tessel-cloud) by hand.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/core/AuthenticatedHttpClient.h"
#include "cloud/core/CloudServiceException.h"
#include "cloud/core/FormDataBody.h"
#include "cloud/core/HalvernRequest.h"
#include "cloud/core/HttpClient.h"
#include "cloud/core/Identity.h"
#include "engine/lang/Ptr.h"
#include "tools/cli/CloudCommand.h"
#include "tools/cli/GivenTokenIdentity.h"

namespace {

// Prints the status, the header lines, an empty line and then the body, so a reader can split the
// answer at the first empty line.
void printAnswer(const net::HttpResponse& answer) {
    std::printf("%d\n", answer.status);
    for (const auto& line : answer.headers) std::printf("%s\n", line.c_str());
    std::printf("\n");
    // Written by size, as a body may contain zero bytes, where a %s would stop.
    std::fwrite(answer.body.data(), 1, answer.body.size(), stdout);
    // Adds a line end only where the body lacks one. The empty test must come first, since back()
    // on an empty string is undefined.
    if (!answer.body.empty() && answer.body.back() != '\n') std::printf("\n");
}

int call(const std::vector<std::string>& args) {
    std::string token, clientId = "tessel";
    int level = 0;
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        // Advances the loop's own i, so the value is not collected as a word as well.
        auto value = [&](const char* option) -> std::string {
            if (i + 1 >= args.size()) throw std::runtime_error(std::string(option) + " needs a value");
            return args[++i];
        };
        if (args[i] == "--token") {
            token = value("--token");
        } else if (args[i] == "--client") {
            clientId = value("--client");
        } else if (args[i] == "--level") {
            // std::stoi throws on text that does not start with a number. The level takes effect
            // only together with a token, as the plain request below does not use it.
            level = std::stoi(value("--level"));
        } else {
            words.push_back(args[i]);
        }
    }
    // Four words are the minimum: method, service, version and path. Options were taken out
    // before, so they may stand anywhere between these words.
    if (words.size() < 4 || (words[0] != "GET" && words[0] != "POST")) {
        std::fprintf(stderr,
                     "usage: tessel cloud call [--token TOKEN] [--client ID] [--level N] GET|POST SERVICE VERSION "
                     "PATH [NAME=VALUE...]\n");
        return 2;
    }
    if (cli::cloudServer().empty()) {
        std::fprintf(stderr, "tessel cloud call: no cloud: give --server URL or set TESSEL_CLOUD_URL\n");
        return 2;
    }
    const bool post = words[0] == "POST";
    qcs::HalvernRequest request(words[1], words[2], words[3]);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 4; i < words.size(); ++i) {
        // The first '=' separates name and value: "q=a=b" gives q and "a=b", and "q=" gives an
        // empty value. A word without one throws before a request is sent.
        size_t eq = words[i].find('=');
        if (eq == std::string::npos) throw std::runtime_error("wanted NAME=VALUE, got \"" + words[i] + "\"");
        pairs.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
    }
    // A GET carries its pairs in the query, a POST as its form body.
    if (post)
        request.setBody(qcs::FormDataBody(pairs));
    else
        for (const auto& pair : pairs) request.addParameter(pair);

    // Needed even without a token, because toRequest takes the identity as well.
    lang::Ptr<cli::GivenTokenIdentity> identity(new cli::GivenTokenIdentity(cli::cloudServer(), clientId, token));
    try {
        net::HttpResponse answer;
        // Without a token the request goes out through the shared plain client; with one, the
        // authenticated client sends it for this identity at the given level.
        if (token.empty()) {
            qcs::Request plain = request.toRequest(identity.get());
            answer = post ? qcs::HttpClient::instance()->post(plain) : qcs::HttpClient::instance()->get(plain);
        } else {
            qcs::AuthenticatedHttpClient client;
            answer = post ? client.post(identity.get(), request, level, 0) : client.get(identity.get(), request, level);
        }
        printAnswer(answer);
        // An answer outside 200 to 299, such as 404, is still printed in full but gives exit code
        // 1, so a script can test the result without reading the output.
        return answer.status >= 200 && answer.status < 300 ? 0 : 1;
    } catch (const qcs::CloudServiceException& e) {
        std::fprintf(stderr, "tessel cloud call: failed with code %d: %s\n", e.getErrorCode(), e.what());
        return 1;
    }
}

}  // namespace

TESSEL_CLOUD_COMMAND("call", "[--token TOKEN] [--client ID] [--level N] GET|POST SERVICE VERSION PATH [NAME=VALUE...]",
                     "one service request, with the token as its access token when one is given", call);
