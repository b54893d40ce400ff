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
        if (!r.isNull())
            lang::log::write("Apprater", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                             "The app rater's record held a %s, not an object; it starts again",
                             util::JSON::typeName(r.getType()));
        r = util::JSON::ObjectType();
    }
    return r;
}

}  // namespace

void AppraterImplBase::storeInt(const std::string& key, int32_t value) {
    util::RegistryAccessor accessor;
    record(accessor)[key] = value;
}

void AppraterImplBase::storeDouble(const std::string& key, double value) {
    util::RegistryAccessor accessor;
    record(accessor)[key] = value;
}

void AppraterImplBase::storeBool(const std::string& key, bool value) {
    util::RegistryAccessor accessor;
    record(accessor)[key] = value;
}

void AppraterImplBase::storeString(const std::string& key, const std::string& value) {
    util::RegistryAccessor accessor;
    record(accessor)[key] = value;
}

int32_t AppraterImplBase::getStoredInt(const std::string& key, int32_t defaultValue) {
    util::RegistryAccessor accessor;
    const util::JSON& r = record(accessor);
    return r.hasNumber(key) ? r.getInt(key) : defaultValue;
}

double AppraterImplBase::getStoredDouble(const std::string& key, double defaultValue) {
    util::RegistryAccessor accessor;
    const util::JSON& r = record(accessor);
    return r.hasNumber(key) ? r.getDouble(key) : defaultValue;
}

bool AppraterImplBase::getStoredBool(const std::string& key, bool defaultValue) {
    util::RegistryAccessor accessor;
    const util::JSON& r = record(accessor);
    return r.hasBool(key) ? r.getBool(key) : defaultValue;
}

std::string AppraterImplBase::getStoredString(const std::string& key, const std::string& defaultValue) {
    util::RegistryAccessor accessor;
    const util::JSON& r = record(accessor);
    return r.hasString(key) ? r.getString(key) : defaultValue;
}

std::string AppraterImplBase::versionPrefix(const std::string& version) {
    size_t first = version.find('.');
    if (first == std::string::npos) return version;
    size_t second = version.find('.', first + 1);
    return second == std::string::npos ? version : version.substr(0, second);
}

void AppraterImplBase::addTry() {
    util::RegistryAccessor accessor;
    int32_t tries = getStoredInt("tryCount", 0);
    double stored = getStoredDouble("storedTime", 0);
    double now = std::floor(pf::WallClock::now());
    if (stored == 0 || stored > now) storeDouble("storedTime", now);
    storeInt("tryCount", tries + 1);
}

bool AppraterImplBase::needToPrompt() {
    const AppraterState& s = AppraterState::get();
    if (s.promptOpen) return false;
    util::RegistryAccessor accessor;
    bool declined = getStoredBool("userHasDeclined", false);
    bool rated = getStoredBool("userHasRated", false);
    bool later = getStoredBool("userPromptedLater", false);
    int32_t tries = getStoredInt("tryCount", 0);
    double now = pf::WallClock::now();
    double elapsedDays = (now - getStoredDouble("storedTime", now)) / 86400.0;
    if (Apprater::Impl::isVersionCheckEnabled()) {
        std::string stored = getStoredString("versionString", "");
        std::string current = Apprater::Impl::getAppVersion();
        if (stored != current) storeString("versionString", current);
        std::string storedPrefix = versionPrefix(stored);
        if (!storedPrefix.empty() && storedPrefix != versionPrefix(current)) {
            storeBool("userHasDeclined", false);
            storeBool("userHasRated", false);
            storeBool("userPromptedLater", false);
            storeInt("tryCount", 0);
            storeDouble("storedTime", now);
            declined = rated = later = false;
            tries = 0;
            elapsedDays = 0;
        }
    }
    if (declined || rated) return false;
    const Apprater::Config& c = s.config;
    if (tries < (later ? c.usesBeforeReminding : c.usesUntilPrompt)) return false;
    return elapsedDays >= (later ? c.daysBeforeReminding : c.daysUntilPrompt);
}

void AppraterImplBase::prompt(const std::string& message, const std::string& rateTitle,
                              const std::string& declineTitle, const std::string& laterTitle,
                              const std::string& shownBecause) {
    AppraterState& s = AppraterState::get();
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
        util::RegistryAccessor accessor;
        storeDouble("storedTime", pf::WallClock::now());
        int32_t count = getStoredInt("promptCount", 0) + 1;
        storeInt("promptCount", count);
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
        storeBool("userHasDeclined", true);
    } else {
        util::RegistryAccessor accessor;
        storeBool("userPromptedLater", true);
        storeInt("tryCount", 0);
    }
    if (answer) answer(result);
    s.promptOpen = false;
}

}  // namespace apprater
