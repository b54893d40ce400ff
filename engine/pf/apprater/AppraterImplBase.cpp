/*
 * Keeps the rater's counters and flags in the registry and decides from them when to ask. A try
 * raises tryCount and starts storedTime if needed; the decision then compares both with the limits
 * in AppraterState, using the reminder limits once the player has chosen later. An answer restarts
 * the waiting time, is logged as an event, and sets the flag that silences or postpones the next
 * prompt. Registry access goes through a short-lived Record, whose end writes the registry, so
 * related reads and writes share one.
 */
#include "engine/pf/apprater/AppraterImplBase.h"

#include <cmath>
#include <map>

#include "engine/lang/Analytics.h"
#include "engine/lang/Format.h"
#include "engine/lang/Log.h"
#include "engine/pf/EngineRegistry.h"
#include "engine/pf/WallClock.h"
#include "engine/pf/apprater/AppraterState.h"
#include "engine/util/RegistryAccessor.h"

namespace apprater {

namespace {

// The rater's record, made an object when it is not one (a record of another
// kind holds nothing of the rater's, and would stop every write).
util::JSON& record(util::RegistryAccessor& accessor) {
    util::JSON& section = pf::engineSection(accessor.getRoot());
    util::JSON& r = section["Apprater"];
    if (!r.isObject()) {
        // A null entry just means nothing was stored yet, so only other kinds are logged before
        // being replaced.
        if (!r.isNull())
            lang::log::write("Apprater", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                             "The app rater's record held a %s, not an object; it starts again",
                             util::JSON::typeName(r.getType()));
        r = util::JSON::ObjectType();
    }
    return r;
}

// One registry accessor and the rater's record in it: each release of an
// accessor writes the whole registry, so a step reads and writes through
// one of these.
class Record {
public:
    Record() : r(record(accessor)) {}
    // A value of the wrong kind counts as missing, so a damaged field falls back to its default
    // instead of failing the read.
    int32_t getInt(const std::string& key, int32_t d) const { return r.hasNumber(key) ? r.getInt(key) : d; }
    double getDouble(const std::string& key, double d) const { return r.hasNumber(key) ? r.getDouble(key) : d; }
    bool getBool(const std::string& key, bool d) const { return r.hasBool(key) ? r.getBool(key) : d; }
    std::string getString(const std::string& key, const std::string& d) const {
        return r.hasString(key) ? r.getString(key) : d;
    }
    template <class T>
    void set(const std::string& key, const T& value) {
        r[key] = value;
    }

private:
    // Must be declared before r: members are initialised in declaration order, and r refers into
    // this accessor's data.
    util::RegistryAccessor accessor;
    util::JSON& r;
};

}  // namespace

void AppraterImplBase::storeInt(const std::string& key, int32_t value) {
    // The temporary Record ends with this statement, so each single store costs a whole registry
    // write.
    Record().set(key, value);
}

void AppraterImplBase::storeDouble(const std::string& key, double value) {
    Record().set(key, value);
}

void AppraterImplBase::storeBool(const std::string& key, bool value) {
    Record().set(key, value);
}

void AppraterImplBase::storeString(const std::string& key, const std::string& value) {
    Record().set(key, value);
}

int32_t AppraterImplBase::getStoredInt(const std::string& key, int32_t defaultValue) {
    return Record().getInt(key, defaultValue);
}

double AppraterImplBase::getStoredDouble(const std::string& key, double defaultValue) {
    return Record().getDouble(key, defaultValue);
}

bool AppraterImplBase::getStoredBool(const std::string& key, bool defaultValue) {
    return Record().getBool(key, defaultValue);
}

std::string AppraterImplBase::getStoredString(const std::string& key, const std::string& defaultValue) {
    return Record().getString(key, defaultValue);
}

// Keeps major and minor only: "1.2.3" has its second dot at index 3 and gives "1.2", while "1.2"
// and "7" come back whole.
std::string AppraterImplBase::versionPrefix(const std::string& version) {
    size_t first = version.find('.');
    if (first == std::string::npos) return version;
    size_t second = version.find('.', first + 1);
    return second == std::string::npos ? version : version.substr(0, second);
}

namespace {

void addTryTo(Record& r) {
    int32_t tries = r.getInt("tryCount", 0);
    double stored = r.getDouble("storedTime", 0);
    double now = std::floor(pf::WallClock::now());
    // Zero means the wait has not started; a time later than now means the clock was set back.
    // Both restart the wait, since a future start would give a negative elapsed time.
    if (stored == 0 || stored > now) r.set("storedTime", now);
    r.set("tryCount", tries + 1);
}

bool decide(Record& r) {
    const AppraterState& s = AppraterState::get();
    // While an alert is up the answer is no, and the version check below waits for a later call.
    if (s.promptOpen) return false;
    bool declined = r.getBool("userHasDeclined", false);
    bool rated = r.getBool("userHasRated", false);
    bool later = r.getBool("userPromptedLater", false);
    int32_t tries = r.getInt("tryCount", 0);
    double now = pf::WallClock::now();
    // The clock counts seconds, so 259200 elapsed seconds give 3.0 days, exactly the default first
    // wait. Without a stored time the result is 0.
    double elapsedDays = (now - r.getDouble("storedTime", now)) / 86400.0;
    if (Apprater::Impl::isVersionCheckEnabled()) {
        std::string stored = r.getString("versionString", "");
        std::string current = Apprater::Impl::getAppVersion();
        // The full version is saved even when only the last part changed, so the next comparison
        // starts from the current one.
        if (stored != current) r.set("versionString", current);
        std::string storedPrefix = AppraterImplBase::versionPrefix(stored);
        // Going from "1.2.3" to "1.3.0" clears the old answers and restarts both counts, while
        // "1.2.4" keeps them. An empty stored version, as on the first run, resets nothing. The
        // reset also discards the try that addTryAndDecide has just counted.
        if (!storedPrefix.empty() && storedPrefix != AppraterImplBase::versionPrefix(current)) {
            r.set("userHasDeclined", false);
            r.set("userHasRated", false);
            r.set("userPromptedLater", false);
            r.set("tryCount", 0);
            r.set("storedTime", now);
            // The local copies were read before the reset, so they must follow it for the checks
            // below.
            declined = rated = later = false;
            tries = 0;
            elapsedDays = 0;
        }
    }
    if (declined || rated) return false;
    const Apprater::Config& c = s.config;
    // Tries and days must both reach their limits. With the default of 5, the fifth try is the
    // first that can pass.
    if (tries < (later ? c.usesBeforeReminding : c.usesUntilPrompt)) return false;
    return elapsedDays >= (later ? c.daysBeforeReminding : c.daysUntilPrompt);
}

}  // namespace

void AppraterImplBase::addTry() {
    Record r;
    addTryTo(r);
}

bool AppraterImplBase::needToPrompt() {
    Record r;
    return decide(r);
}

bool AppraterImplBase::addTryAndDecide() {
    Record r;
    addTryTo(r);
    return decide(r);
}

void AppraterImplBase::prompt(const std::string& message, const std::string& rateTitle,
                              const std::string& declineTitle, const std::string& laterTitle,
                              const std::string& shownBecause) {
    AppraterState& s = AppraterState::get();
    // Set before the alert is shown, so decide refuses a second prompt while this one waits for
    // its answer.
    s.promptOpen = true;
    s.shownBecause = shownBecause;
    s.alert->setButtons({laterTitle, declineTitle, rateTitle});
    s.alert->show("", message, 5, s.alertListener.get());
}

void AppraterImplBase::userAnswered(Apprater::Result result, const Apprater::AnswerCallback& answer,
                                    const std::function<bool()>& launch) {
    AppraterState& s = AppraterState::get();
    std::map<std::string, std::string> parameters;
    {
        // This block releases the record, and so writes it, before the analytics listeners, the
        // store launch and the answer callback run.
        Record r;
        // The next wait is measured from the answer, not from when the alert appeared. If the
        // player chose rate but no page opened, the days limit therefore applies afresh.
        r.set("storedTime", pf::WallClock::now());
        int32_t count = r.getInt("promptCount", 0) + 1;
        r.set("promptCount", count);
        parameters["times_seen"] = lang::Format("{0}", static_cast<double>(count)).format();
        parameters["app_rating_launched"] = result == Apprater::RATE ? "1" : "0";
        parameters["answer"] = result == Apprater::RATE ? "YES" : result == Apprater::DECLINE ? "NO" : "LATER";
        parameters["shown_because"] = s.shownBecause;
    }
    lang::analytics::log("AppRater", parameters);
    if (result == Apprater::RATE) {
        // Rated only once the page opened: a link nobody could open must not
        // silence the rater for good.
        if (launch && launch()) storeBool("userHasRated", true);
    } else if (result == Apprater::DECLINE) {
        // Holds back further prompts until decide sees a new major or minor version.
        storeBool("userHasDeclined", true);
    } else {
        // One Record for both values saves a write; the zeroed count makes usesBeforeReminding
        // count from this answer.
        Record r;
        r.set("userPromptedLater", true);
        r.set("tryCount", 0);
    }
    if (answer) answer(result);
    s.promptOpen = false;
}

}  // namespace apprater
