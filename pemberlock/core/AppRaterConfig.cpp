/*
 * Fills in the rating prompt's settings, leaving debug as the caller had it.
 */
#include "pemberlock/core/AppRaterConfig.h"

#include "engine/Settings.h"

void getAppRaterConfig(AppRaterConfig& out) {
    out.appId = settings::kAppStoreId;
    out.daysUntilPrompt = 2.0;
    out.daysBeforeReminding = 2.0;
    out.usesUntilPrompt = 6;
    out.usesBeforeReminding = 1;
}
