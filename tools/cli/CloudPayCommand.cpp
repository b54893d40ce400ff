// tessel cloud pay: runs the game's payment object against a cloud and the
// local store, as the game's purchase manager does, and prints every
// callback it receives, one line each:
//   selected ID | error CODE MESSAGE | status STATUS PRODUCT | bought PRODUCT
//   failed STATUS PRODUCT | restored ID | redeemed CODE VOUCHER
//   refused CODE TEXT (REASON)
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cloud/core/ClientSignature.h"
#include "cloud/identity/HalvernIdentity.h"
#include "cloud/payment/Payment.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/lang/event/Queue.h"
#include "engine/pf/SimStore.h"
#include "engine/util/JSON.h"
#include "tools/cli/CloudCommand.h"

namespace {

using qcs::payment::Payment;
using qcs::payment::PurchaseInfo;

const char* const USAGE =
    "usage: tessel cloud pay [--client ID] [--bundle ID] [--provider ID] [--store FILE] "
    "init|buy PRODUCT|restore|redeem CODE\n";

// Runs the main loop (the store answers there) and the frames until done
// holds; false after the deadline.
bool frames(framework::MainLoop& loop, const std::function<bool()>& done,
            std::chrono::seconds deadline = std::chrono::seconds(60)) {
    // The steady clock does not jump when the system time is changed, so the deadline measures
    // real waiting time.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        // The main loop turns first, so that a result it posts to the event queue can be delivered
        // by the process call of the same round.
        loop.turn(false);
        lang::event::process(1.0f / 60);
        // Keeps the wait from spinning. Each round hands the queue 1/60 s, about 16.7 ms, for a
        // sleep of at least 5 ms, so frame time can run up to about three times as fast as the
        // clock that the deadline uses.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // What the same results posted after them.
    for (int i = 0; i < 3; ++i) {
        loop.turn(false);
        lang::event::process(1.0f / 60);
    }
    return true;
}

// Why the cloud refused a code: its answer's result and what that means.
std::string refusalReason(int code) {
    static const struct {
        Payment::ErrorStatus status;
        const char* text;
    } reasons[] = {
        {Payment::REDEEM_CODE_NOT_FOUND, "CODE_NOT_FOUND: no such code"},
        {Payment::REDEEM_CODE_EXPIRED, "CODE_EXPIRED: the code has expired"},
        {Payment::REDEEM_MAX_REDEEMS_EXCEEDED,
         "MAX_REDEEMS_EXCEEDED: this account redeemed the code as often as it may"},
        {Payment::REDEEM_MAX_ACCOUNTS_EXCEEDED,
         "MAX_ACCOUNTS_EXCEEDED: as many accounts as may have redeemed the code"},
        {Payment::REDEEM_CODE_NOT_YET_VALID, "CODE_NOT_YET_VALID: the code is not valid yet"},
        {Payment::REDEEM_RATE_LIMIT_EXCEEDED, "RATE_LIMIT_EXCEEDED: too many unknown codes, try again later"},
        {Payment::REDEEM_PRODUCT_NOT_FOUND, "PRODUCT_NOT_FOUND: the code's product is not sold"},
    };
    // Codes are compared as plain integers, and one that is not in the table falls through to the
    // general text below.
    for (const auto& r : reasons)
        if (r.status == code) return r.text;
    return "no verdict: the request failed or the answer was not understood";
}

// Flushes after each line, since output into a pipe or file is otherwise held back in a buffer: a
// reader sees each callback when it happens, in order with what goes to stderr.
void line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Works in two waits. It first initializes the payment object and runs frames until a provider is
// selected or an error arrives; then it starts the one action and runs frames until that action's
// callback sets done. Callbacks print their line and set flags, and the code after each wait
// decides on the flags. Returns 0 on success, 2 for bad usage, a missing cloud or an unreadable
// store file, and 1 for other failures, timeouts included.
int pay(const std::vector<std::string>& args) {
    std::string clientId = "tessel", bundle, provider, storeFile, action, argument;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option standing last has no value and is taken as an ordinary word: in `pay init
        // --store`, "--store" becomes the argument, and the check below refuses it because init
        // takes none.
        const bool hasValue = i + 1 < args.size();
        if (a == "--client" && hasValue) {
            clientId = args[++i];
        } else if (a == "--bundle" && hasValue) {
            bundle = args[++i];
        } else if (a == "--provider" && hasValue) {
            provider = args[++i];
        } else if (a == "--store" && hasValue) {
            storeFile = args[++i];
        } else if (action.empty()) {
            action = a;
        } else if (argument.empty()) {
            argument = a;
        } else {
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    const bool needsArgument = action == "buy" || action == "redeem";
    // The last comparison refuses both mismatches. `buy` alone gives true == true and `init X`
    // gives false == false, so both print the usage; `buy X` gives true == false and passes.
    if ((action != "init" && action != "restore" && !needsArgument) || needsArgument == argument.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    if (cli::cloudServer().empty()) {
        std::fprintf(stderr, "tessel cloud pay: no cloud: give --server URL or set TESSEL_CLOUD_URL\n");
        return 2;
    }
    try {
        // Declared before the identity and the payment object, so it is destroyed after them.
        framework::MainLoop loop;
        if (!storeFile.empty()) {
            std::ifstream in(storeFile, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "tessel cloud pay: cannot read %s\n", storeFile.c_str());
                return 2;
            }
            std::stringstream text;
            text << in.rdbuf();
            util::JSON configuration;
            configuration.parse(text.str());
            // The store is a shared object reached through get(), so it has to be configured
            // before the payment object below starts using it. Without --store it is left as it
            // is.
            pf::SimStore::get()->configure(configuration);
        }
        qcs::HalvernIdentity::Parameters parameters;
        parameters.serverUrl = cli::cloudServer();
        parameters.clientId = clientId;
        parameters.clientVersion = "1.0";
        parameters.clientSecret = qcs::getClientCredential();
        parameters.locale = "en_US";
        qcs::HalvernIdentity identity(parameters);
        Payment payment(identity.getIdentity(), bundle, provider);

        // The callbacks capture these by reference. selected and failed settle the first wait;
        // done ends the second one with either verdict, and ok tells which it was. An error that
        // initialize's handler reports during the action still prints, but does not end the second
        // wait.
        bool selected = false, failed = false, done = false, ok = false;
        auto onError = [&](int code, const std::string& message) {
            line("error " + std::to_string(code) + " " + message);
            failed = true;
        };
        // Only prints. A status is progress, not a verdict, so it sets no flag and ends no wait.
        auto onStatus = [](const PurchaseInfo& p) {
            line("status " + std::to_string(p.getStatus()) + " " + p.getProductId());
        };
        const Payment::ErrorStatus started = payment.initialize(
            [&](const std::string& id) {
                line("selected " + id);
                selected = true;
            },
            onError, onStatus);
        // A refusal returned directly is final here: the status number is printed and no callback
        // is waited for.
        if (started != Payment::SUCCESS) {
            line("initialize " + std::to_string(started));
            return 1;
        }
        if (!frames(loop, [&] { return selected || failed; })) {
            std::fprintf(stderr, "tessel cloud pay: no answer to initialize\n");
            return 1;
        }
        // The wait also ends on an error, whose line onError has already printed, so only the exit
        // code is left to give.
        if (!selected) return 1;
        if (action == "init") return 0;

        Payment::ErrorStatus answer = Payment::SUCCESS;
        if (action == "buy") {
            bool found = false;
            // The catalog is read after a provider has been selected. buy takes the catalog's
            // product object rather than an id, so the argument has to match a product's id
            // exactly, case included.
            for (const auto& product : payment.getCatalog()) {
                if (product.getId() != argument) continue;
                found = true;
                answer = payment.buy(
                    product,
                    [&](const PurchaseInfo& p) {
                        line("bought " + p.getProductId());
                        done = ok = true;
                    },
                    [&](int status, const PurchaseInfo& p) {
                        line("failed " + std::to_string(status) + " " + p.getProductId());
                        done = true;
                    },
                    onStatus);
            }
            if (!found) {
                std::fprintf(stderr, "tessel cloud pay: the catalog has no product \"%s\"\n", argument.c_str());
                return 1;
            }
        } else if (action == "restore") {
            failed = false;
            // The first restored id ends the wait. The three extra rounds in frames let ids posted
            // right behind it print as well.
            answer = payment.restore(
                [&](const std::string& id) {
                    line("restored " + id);
                    done = ok = true;
                },
                [&](int code, const std::string& message) {
                    line("error " + std::to_string(code) + " " + message);
                    done = true;
                },
                onStatus);
        } else {
            answer = payment.redeem(
                argument,
                [&](const std::string& code, const std::string& voucher) {
                    line("redeemed " + code + " " + voucher);
                    done = ok = true;
                },
                [&](int code, const std::string& text) {
                    line("refused " + std::to_string(code) + " " + text + " (" + refusalReason(code) + ")");
                    done = true;
                });
        }
        // As with initialize, a call refused at once is not waited for. A buy answered with status
        // 3 would print "buy 3" and return 1.
        if (answer != Payment::SUCCESS) {
            line(action + " " + std::to_string(answer));
            return 1;
        }
        // done alone is polled, so this returns on success and on failure alike; a false result
        // means that neither callback came within the default 60 seconds.
        if (!frames(loop, [&] { return done; })) {
            std::fprintf(stderr, "tessel cloud pay: no answer to %s\n", action.c_str());
            return 1;
        }
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessel cloud pay: %s\n", e.what());
    }
    return 1;
}

}  // namespace

TESSEL_CLOUD_COMMAND("pay", "[--client ID] [--bundle ID] [--provider ID] [--store FILE] init|buy PRODUCT|restore|redeem CODE",
                     "runs the payment object against the cloud and the local store (FILE configures it) and "
                     "prints every callback",
                     pay);
