/*
 * Picks the text language in two steps: candidates gives the user's own choice alone or the
 * platform's list, and choose matches it against the available languages.
 */
#include "pemberlock/core/LocaleChoice.h"

#include <algorithm>

#include "engine/pf/AppSettings.h"
#include "engine/pf/Locale.h"

std::vector<std::string> LocaleChoice::candidates() {
    lang::Ptr<pf::AppSettings> settings(new pf::AppSettings());
    if (settings->hasString("locale")) {
        const std::string chosen = settings->getString("locale");
        if (chosen != "auto") return {chosen};
    }
    lang::Ptr<pf::Locale> locale(new pf::Locale());
    return locale->getPreferedLanguages();
}

std::string LocaleChoice::choose(const std::vector<std::string>& candidates, const std::vector<std::string>& available) {
    for (std::string candidate : candidates) {
        // Changes only the loop's copy, so "ja" and "ja-JP" both look up "ja_JP".
        if (candidate.compare(0, 2, "ja") == 0) candidate = "ja_JP";
        if (std::find(available.begin(), available.end(), candidate) != available.end()) return candidate;
    }
    return FALLBACK;
}
