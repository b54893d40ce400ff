/*
 * Carries a prompt's callbacks and reason from the call that shows the alert to the listeners that
 * later receive the button press and the store's outcome.
 */
#pragma once

#include <functional>
#include <string>

#include "engine/lang/Ptr.h"
#include "engine/pf/AlertBox.h"
#include "engine/pf/apprater/Apprater.h"
#include "engine/pf/apprater/AppraterAlertBoxListener.h"
#include "engine/pf/apprater/AppraterLaunchStoreListener.h"

namespace apprater {

// The rater's one process-wide state.
struct AppraterState {
    Apprater::Config config;
    bool promptOpen = false;
    std::string shownBecause;
    lang::Ptr<pf::AlertBox> alert;
    // If empty, a rate answer counts as not launched and is not recorded.
    std::function<bool()> launch;
    Apprater::AnswerCallback answer;
    Apprater::LaunchResultCallback launchResult;
    lang::Ptr<AppraterAlertBoxListener> alertListener;
    AppraterLaunchStoreListener storeListener;
    std::string appVersion;  // set by the game; empty: the build's

    static AppraterState& get();
};

}  // namespace apprater
