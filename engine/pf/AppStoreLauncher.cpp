/*
 * Opens an application's store page either through a URL or through the in-game product page. The
 * public class forwards to the implementation, which for the URL variant builds a store link
 * suited to the system version, rewrites it to https and passes it to Launcher. The in-game
 * variant goes to Store and reports its outcome through the listener.
 */
#include "engine/pf/AppStoreLauncher.h"

#include "engine/Settings.h"
#include "engine/lang/Exception.h"
#include "engine/pf/AppStoreLauncherImpl.h"
#include "engine/pf/DeviceInfo.h"
#include "engine/pf/Launcher.h"
#include "engine/pf/PercentEncoding.h"
#include "engine/pf/Store.h"
#include "engine/pf/StorePage.h"
#include "engine/pf/VersionCompare.h"

namespace pf {

namespace {

const std::string kStoreScheme = std::string(AppStoreLauncherImpl::STORE_SCHEME) + "://";

}  // namespace

bool AppStoreLauncher::isStoreVariantSupported(int variant) {
    if (variant == STORE_URL) return true;
    if (variant == IN_GAME_PAGE) return StorePage::get()->isAvailable();
    return false;
}

bool AppStoreLauncher::launchAppStore(const std::string& appId, int variant, bool reviews, StoreListener* listener) {
    return AppStoreLauncherImpl::launchAppStore(appId, variant, reviews, listener);
}

std::string AppStoreLauncherImpl::buildStoreURL(const std::string& appId, bool reviews,
                                                const std::string& systemVersion) {
    // The id comes from configuration or a server: it may not add to the query.
    const std::string id = percentEncode(appId);
    const std::string query = std::string("mt=8&at=") + settings::kStoreAffiliateToken;
    // The order of the tests matters: versions below 7.0 are settled here, with or without
    // reviews, so the later tests only see 7.0 and up.
    if (compareVersions(systemVersion, "7.0") < 0) {
        return kStoreScheme + settings::kStoreLegacyHost + "/WebObjects/MZStore.woa/wa/" +
               (reviews ? "viewContentsUserReviews?type=Purple+Software&id=" : "viewSoftware?id=") + id + "&" + query;
    }
    if (compareVersions(systemVersion, "7.1") >= 0 && reviews) {
        return kStoreScheme + settings::kStoreHost +
               "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?onlyLatestVersion=true&pageNumber=0&sortOrdering=1"
               "&type=Purple+Software&id=" +
               id + "&" + query;
    }
    // Also reached for "7.0" with reviews, because the newer review page needs at least 7.1.
    return kStoreScheme + settings::kStoreHost + "/app/id" + id + "?" + query;
}

std::string AppStoreLauncherImpl::toDesktopURL(const std::string& storeURL) {
    // A text shorter than the scheme compares as different, so it is returned unchanged and the
    // substr below stays in range.
    if (storeURL.compare(0, kStoreScheme.size(), kStoreScheme) != 0) return storeURL;
    return "https://" + storeURL.substr(kStoreScheme.size());
}

bool AppStoreLauncherImpl::launchAppStore(const std::string& appId, int variant, bool reviews,
                                          StoreListener* listener) {
    if (variant == AppStoreLauncher::STORE_URL) {
        lang::Ptr<DeviceInfo> device(new DeviceInfo);
        std::string url = buildStoreURL(appId, reviews, device->getOSVersion());
        lang::Ptr<Launcher> launcher(new Launcher);
        return launcher->openURL(toDesktopURL(url));
    }
    // When in-game pages are unavailable, variant 2 falls through to the exception like an unknown
    // variant, so callers should ask isStoreVariantSupported first.
    if (variant == AppStoreLauncher::IN_GAME_PAGE && AppStoreLauncher::isStoreVariantSupported(variant)) {
        Store::Impl::showProductInStore(appId, listener);
        return true;
    }
    throw lang::Exception("AppStoreLauncher does not support this storeVariant");
}

}  // namespace pf
