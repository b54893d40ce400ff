/*
 * Holds the scripted answers of the ad networks in one process-wide state and runs their delayed
 * tasks. A lookup first makes sure that a script was read, loading the default file if needed, and
 * then searches the parsed placements. Both load() and parse() end in the same parser, which
 * installs a script whole or leaves it empty. Tasks wait either as main-thread posts or as timers
 * kept in the state, so clear() can drop both kinds.
 */
#include "cloud/ads/AdNetworkScript.h"

#include <cmath>
#include <fstream>
#include <set>
#include <stdexcept>

#include "cloud/ads/LoopTimer.h"
#include "engine/io/AppFolders.h"
#include "engine/io/PathName.h"
#include "engine/lang/Log.h"
#include "engine/pf/MainThread.h"
#include "engine/util/JSON.h"

namespace qcs::ads {

namespace {

const char* const TAG = "Ads/Networks";

struct State {
    // Set by a refused or missing file too, so the default file is not tried again on each
    // question; clear() resets it.
    bool read = false;
    std::map<std::string, AdNetworkScript::Placements> networks;
    // Owned here because after() returns nothing its caller could hold to keep the timer alive.
    std::vector<std::unique_ptr<LoopTimer>> timers;
    // Next-turn tasks check it: clear() drops them.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

State& state() {
    static State s;
    return s;
}

const std::set<std::string>& knownNetworks() {
    static const std::set<std::string> names{"AdColony", "Vungle", "UnityAds", "MoPub"};
    return names;
}

// Throws the reason a placement is refused.
AdNetworkScript::Placement readPlacement(const util::JSON& value) {
    if (!value.isObject()) throw std::runtime_error("is not an object");
    AdNetworkScript::Placement p;
    // The default outcome is Fail, so a missing "outcome" can be told from a stated "fail" only by
    // this flag.
    bool outcome = false;
    for (const auto& [key, member] : value.getObject()) {
        if (key == "outcome") {
            if (!member.isString()) throw std::runtime_error("\"outcome\" is not a text");
            const std::string& o = member.getString();
            if (o == "ready")
                p.outcome = AdNetworkScript::Outcome::Ready;
            else if (o == "fail")
                p.outcome = AdNetworkScript::Outcome::Fail;
            else if (o == "stuck")
                p.outcome = AdNetworkScript::Outcome::Stuck;
            else
                throw std::runtime_error("unknown outcome \"" + o + "\"");
            outcome = true;
        } else if (key == "delay") {
            if (!member.isNumber()) throw std::runtime_error("\"delay\" is not a number");
            p.delay = member.getDouble();
            // The finite test is needed for NaN, which would pass both comparisons.
            if (!std::isfinite(p.delay) || p.delay < 0 || p.delay > AdNetworkScript::MAX_DELAY_SECONDS)
                throw std::runtime_error("\"delay\" is not between 0 and 86400 seconds");
        } else if (key == "rewarded") {
            if (!member.isBool()) throw std::runtime_error("\"rewarded\" is not true or false");
            p.rewarded = member.getBool();
        } else {
            throw std::runtime_error("unknown member \"" + key + "\"");
        }
    }
    if (!outcome) throw std::runtime_error("has no \"outcome\"");
    return p;
}

// Returns false so that callers can log, fill error and leave in one statement. The text joins
// place and reason, as in: configuration: Vungle placement "x" has no "outcome".
bool refuse(const std::string& where, const std::string& reason, std::string* error) {
    const std::string text = where + ": " + reason;
    lang::log::write(TAG, __FILE__, "load", __LINE__, lang::log::LEVEL_ERROR,
                     "Ad networks configuration refused, no network has ads: %s", text.c_str());
    if (error) *error = text;
    return false;
}

bool parseFrom(const std::string& where, const std::string& text, std::string* error) {
    State& s = state();
    // Emptied and marked as read before parsing, so an early return leaves no old answers and does
    // not make ensureRead() load the default file over this result.
    s.networks.clear();
    s.read = true;
    util::JSON root;
    try {
        root.parse(text);
    } catch (const std::exception& e) {
        return refuse(where, std::string("not JSON (") + e.what() + ")", error);
    }
    if (!root.isObject()) return refuse(where, "not a JSON object", error);
    // Filled apart from the state and moved in at the end, so an error in the last placement also
    // discards the valid ones before it.
    std::map<std::string, AdNetworkScript::Placements> networks;
    for (const auto& [network, placements] : root.getObject()) {
        if (!knownNetworks().count(network)) return refuse(where, "unknown ad network \"" + network + "\"", error);
        if (!placements.isObject()) return refuse(where, network + " is not an object of placements", error);
        AdNetworkScript::Placements& into = networks[network];
        for (const auto& [name, value] : placements.getObject()) {
            try {
                into[name] = readPlacement(value);
            } catch (const std::exception& e) {
                return refuse(where, network + " placement \"" + name + "\" " + e.what(), error);
            }
        }
    }
    s.networks = std::move(networks);
    return true;
}

// Loads the default file at most once between calls of clear(), since load() sets the read flag
// whatever the result.
void ensureRead() {
    if (state().read) return;
    const std::string& root = io::getAppDataRoot();
    if (root.empty()) {
        state().read = true;  // no app-data folder: no file
        return;
    }
    AdNetworkScript::load(io::PathName(root, AdNetworkScript::FILE_NAME).toString());
}

}  // namespace

bool AdNetworkScript::load(const std::string& path, std::string* error) {
    State& s = state();
    s.networks.clear();
    s.read = true;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // No file: the networks of this build, which have no ads.
        if (error) error->clear();
        return true;
    }
    std::string text;
    char buffer[8192];
    // The last block is normally short, which makes read() fail although bytes arrived; gcount()
    // keeps them. A file of 10000 bytes gives 8192, then 1808, then 0, which ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        // Checked after each block, so an oversized file is given up at most one buffer past the
        // limit.
        if (text.size() > MAX_FILE_BYTES) return refuse(path, "larger than 1 MB", error);
    }
    // Reaching the end of the file also stops the loop; bad() singles out a real read error, so
    // that a truncated text is not parsed.
    if (in.bad()) return refuse(path, "cannot be read", error);
    return parseFrom(path, text, error);
}

bool AdNetworkScript::parse(const std::string& text, std::string* error) {
    return parseFrom("configuration", text, error);
}

void AdNetworkScript::clear() {
    State& s = state();
    s.networks.clear();
    s.read = false;
    s.timers.clear();
    *s.alive = false;
    // Tasks already posted hold the old flag, now false, and do nothing when their turn comes.
    // Those posted from here on share a new one.
    s.alive = std::make_shared<bool>(true);
}

// The pointer leads into the script itself, so it must not be kept across load(), parse() or
// clear().
const AdNetworkScript::Placement* AdNetworkScript::find(const std::string& network, const std::string& placement) {
    const Placements& all = placements(network);
    auto it = all.find(placement);
    return it == all.end() ? nullptr : &it->second;
}

const AdNetworkScript::Placements& AdNetworkScript::placements(const std::string& network) {
    ensureRead();
    // Gives an unknown network something to refer to, so callers can loop over the result without
    // a null test.
    static const Placements none;
    auto it = state().networks.find(network);
    return it == state().networks.end() ? none : it->second;
}

void AdNetworkScript::after(double seconds, std::function<void()> task) {
    State& s = state();
    if (seconds <= 0) {
        // The flag is captured as a shared pointer and tested when the task runs, not when it is
        // posted, so a clear() in between still counts.
        pf::runLaterOnMainThread([alive = s.alive, task = std::move(task)] {
            if (*alive) task();
        });
        return;
    }
    // Timers that have fired stay in the list until the next delayed call removes them here.
    std::erase_if(s.timers, [](const std::unique_ptr<LoopTimer>& t) { return !t->isPending(); });
    s.timers.push_back(std::make_unique<LoopTimer>());
    s.timers.back()->start(seconds, std::move(task));
}

}  // namespace qcs::ads
