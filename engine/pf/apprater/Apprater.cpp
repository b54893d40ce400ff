/*
 * Connects the game-facing rater calls to the shared AppraterState and to the steps in
 * AppraterImplBase. A game calls init, which stores the thresholds, counts a try and answers
 * whether to ask; if so it calls prompt, which parks the callbacks in the state and shows the
 * alert. When the player picks rate, the parked launchRating tries the store variants in turn, and
 * its return value decides whether the rating is recorded.
 */
#include "engine/pf/apprater/Apprater.h"

#include <vector>

#include "engine/Settings.h"
#include "engine/pf/AppStoreLauncher.h"
#include "engine/pf/DeviceInfo.h"
#include "engine/pf/VersionCompare.h"
#include "engine/pf/apprater/AppraterImplBase.h"
#include "engine/pf/apprater/AppraterState.h"

namespace apprater {

// The state is built on first use and is not deleted, so references to it and the address of its
// store listener stay valid until the process ends.
AppraterState& AppraterState::get() {
    static AppraterState* state = [] {
        auto* s = new AppraterState;
        s->alert = new pf::AlertBox;
        s->alertListener = new AppraterAlertBoxListener;
        return s;
    }();
    return *state;
}

bool Apprater::init(const Config& config) {
    // Stored before deciding, because the decision reads its thresholds from the state.
    AppraterState::get().config = config;
    return AppraterImplBase::addTryAndDecide();
}

void Apprater::prompt(const std::string& message, const std::string& rateTitle, const std::string& declineTitle,
                      const std::string& laterTitle, AnswerCallback answer, const std::string& shownBecause,
                      LaunchResultCallback launchResult) {
    AppraterState& s = AppraterState::get();
    // The launch function and callbacks go in before the alert is shown, since the button listener
    // reads them from the state.
    s.launch = &Impl::launchRating;
    s.answer = std::move(answer);
    s.launchResult = std::move(launchResult);
    AppraterImplBase::prompt(message, rateTitle, declineTitle, laterTitle, shownBecause);
}

bool Apprater::isPromptOpen() {
    return AppraterState::get().promptOpen;
}

const Apprater::Config& Apprater::getConfig() {
    return AppraterState::get().config;
}

void Apprater::resetProcessState() {
    AppraterState& s = AppraterState::get();
    s.config = Config();
    s.promptOpen = false;
    s.shownBecause.clear();
    s.launch = nullptr;
    s.answer = nullptr;
    s.launchResult = nullptr;
    // A fresh alert replaces the old one; the two listeners stay because they hold no data of
    // their own.
    s.alert = new pf::AlertBox;
    s.appVersion.clear();
}

std::string Apprater::Impl::getAppVersion() {
    const std::string& set = AppraterState::get().appVersion;
    return set.empty() ? std::string(settings::kVersion) : set;
}

void Apprater::Impl::setAppVersion(const std::string& version) {
    AppraterState::get().appVersion = version;
}

bool Apprater::Impl::launchRating() {
    AppraterState& s = AppraterState::get();
    std::vector<int> variants;
    std::string system = lang::Ptr<pf::DeviceInfo>(new pf::DeviceInfo)->getOSVersion();
    // The in-game page is skipped from 8.0 up to but not including 9.0: "8.4" tries only the store
    // URL, while "9.0" tries the in-game page first.
    if (s.config.storeUrlOnly || (pf::compareVersions(system, "8.0") >= 0 && pf::compareVersions(system, "9.0") < 0))
        variants = {pf::AppStoreLauncher::STORE_URL};
    else
        variants = {pf::AppStoreLauncher::IN_GAME_PAGE, pf::AppStoreLauncher::STORE_URL};
    // Zero means that no variant launched, so the variant constants must be non-zero.
    int launched = 0;
    for (int variant : variants) {
        try {
            if (pf::AppStoreLauncher::isStoreVariantSupported(variant) &&
                pf::AppStoreLauncher::launchAppStore(s.config.appId, variant, true, &s.storeListener)) {
                launched = variant;
                break;
            }
        } catch (const std::exception&) {
            // the next variant
        }
    }
    // An in-game page is reported as shown and a total failure as not shown; a launched store URL
    // makes no report here.
    if (launched == pf::AppStoreLauncher::IN_GAME_PAGE) {
        if (s.launchResult) s.launchResult(SHOWN);
    } else if (launched == 0) {
        if (s.launchResult) s.launchResult(NOT_SHOWN);
    }
    return launched != 0;
}

}  // namespace apprater
