// tessel cloud wallet: the cloud wallet of a development account, through
// the wallet client: fetch prints its vouchers, balances and limit; consume
// consumes one voucher and prints what is left.
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cloud/payment/wallet/Wallet.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Queue.h"
#include "tools/cli/CloudCommand.h"
#include "tools/cli/DevelopmentTokenIdentity.h"

namespace {

using qcs::wallet::Balance;
using qcs::wallet::Voucher;

const char* sourceName(Voucher::SourceType type) {
    switch (type) {
        case Voucher::PURCHASE:
            return "purchase";
        case Voucher::REWARD:
            return "reward";
        case Voucher::DONATION:
            return "donation";
        case Voucher::CODES:
            return "codes";
        // Covers source types without a case above, so the caller's printf gets a valid string for
        // any value.
        default:
            return "unknown";
    }
}

void print(const std::vector<Balance>& balances, const std::vector<Voucher>& vouchers, float limit) {
    // An empty source id prints as "-", so that the last column is never blank for a reader that
    // splits the line at spaces.
    for (const Voucher& v : vouchers)
        std::printf("voucher %s %s %s %s %s\n", v.getId().c_str(), v.getProductId().c_str(),
                    v.isConsumable() ? "consumable" : "kept", sourceName(v.getSourceType()),
                    v.getSourceId().empty() ? "-" : v.getSourceId().c_str());
    // %g keeps six significant digits: an amount of 1234567 prints as 1.23457e+06.
    for (const Balance& b : balances)
        std::printf("balance %s %g\n", b.getCurrency().c_str(), static_cast<double>(b.getAmount()));
    std::printf("limit %g\n", static_cast<double>(limit));
}

// Starts one wallet call and then drives the event queue until its callback sets done or the
// deadline passes. Bad usage or a missing cloud returns 2; a failure or no answer returns 1.
int wallet(const std::vector<std::string>& args) {
    std::string clientId = "tessel", subject = "tessel-cli", provider = "iOSStore";
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        // Captures i by reference and advances it, so the loop goes on after the value. A missing
        // value throws, and nothing in this function catches it.
        auto value = [&](const char* option) -> std::string {
            if (i + 1 >= args.size()) throw std::runtime_error(std::string(option) + " needs a value");
            return args[++i];
        };
        if (args[i] == "--client")
            clientId = value("--client");
        else if (args[i] == "--account")
            subject = value("--account");
        else if (args[i] == "--provider")
            provider = value("--provider");
        else
            words.push_back(args[i]);
    }
    // Unknown options were collected as words too, so the exact counts refuse them: `fetch --all`
    // has two words and matches neither form.
    const bool fetch = words.size() == 1 && words[0] == "fetch";
    const bool consume = words.size() == 2 && words[0] == "consume";
    if (!fetch && !consume) {
        std::fprintf(stderr,
                     "usage: tessel cloud wallet [--account NAME] [--provider ID] [--client ID] fetch|consume ID\n");
        return 2;
    }
    if (cli::cloudServer().empty()) {
        std::fprintf(stderr, "tessel cloud wallet: no cloud: give --server URL or set TESSEL_CLOUD_URL\n");
        return 2;
    }
    // The wallet gets a raw pointer. This Ptr is declared first, so it is released after the
    // wallet is destroyed.
    lang::Ptr<cli::DevelopmentTokenIdentity> identity(
        new cli::DevelopmentTokenIdentity(cli::cloudServer(), cli::cloudDevSecret(), clientId, subject));
    qcs::wallet::Wallet wallet(identity.get(), provider);

    bool done = false;
    int code = 0;
    std::string text;
    // Shared by both calls. It sets done like the success callbacks do, and the code or text it
    // stores is what marks the failure after the wait.
    auto failed = [&](int c, const std::string& t) {
        done = true;
        code = c;
        text = t;
    };
    if (fetch) {
        wallet.fetch(
            [&](const std::vector<Balance>& balances, const std::vector<Voucher>& vouchers) {
                done = true;
                print(balances, vouchers, wallet.getAvailableLimit());
            },
            failed);
    } else {
        wallet.consume(
            words[1],
            [&](const std::string& id, const std::vector<Voucher>& vouchers) {
                done = true;
                std::printf("consumed %s\n", id.c_str());
                // This callback receives only the vouchers, so the balances are asked from the
                // wallet itself.
                print(wallet.getBalances(), vouchers, wallet.getAvailableLimit());
            },
            failed);
    }
    // The results come through the deferred call queue. Frame time runs
    // fast here, so that a consume's retries end in seconds, not minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // The deadline counts real time while each round hands the queue 30 s of frame time. At 10 ms
    // or more a round, two minutes allow up to 12000 rounds, or 100 hours of frame time.
    while (!done && std::chrono::steady_clock::now() < deadline) {
        lang::event::process(30.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!done) {
        std::fprintf(stderr, "tessel cloud wallet: no answer\n");
        return 1;
    }
    // Testing the text as well catches a failure that comes with code 0 but has a message.
    if (code != 0 || !text.empty()) {
        std::fprintf(stderr, "tessel cloud wallet: failed with code %d: %s\n", code, text.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

TESSEL_CLOUD_COMMAND("wallet", "[--account NAME] [--provider ID] fetch|consume ID",
                     "the wallet of a development account (a development token of the cloud): fetch prints its "
                     "vouchers, balances and limit; consume consumes a voucher and prints what is left",
                     wallet);
