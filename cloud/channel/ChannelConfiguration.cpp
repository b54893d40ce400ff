/*
 * Answers the channel's settings by pairing a configuration key with a built-in default. The
 * address and id getters go straight to getValue, which picks the stored value or the default; the
 * on/off getters go through getSwitch, which compares that result with "1". The view options are
 * separate state behind their own mutex, and getDeviceQuery combines a copy of them with facts
 * about the device.
 */
#include "cloud/channel/ChannelConfiguration.h"

#include <exception>
#include <utility>

#include "cloud/channel/ChannelConstants.h"
#include "cloud/core/Configuration.h"
#include "cloud/core/Parameters.h"
#include "engine/Settings.h"
#include "engine/lang/Format.h"
#include "engine/pf/DeviceInfo.h"
#include "engine/pf/MainThread.h"

namespace channel {

namespace {

// Ends in a slash, so the paths appended to it must not begin with one.
std::string cloudHost() {
    return std::string("https://") + settings::kChannelCloudHost + "/";
}

}  // namespace

ChannelConfiguration::ChannelConfiguration(std::shared_ptr<qcs::Configuration> configuration)
    : m_configuration(std::move(configuration)) {}

ChannelViewOptions ChannelConfiguration::getViewOptions() const {
    // The copy is made under the lock, so a reader gets a width and height that were stored
    // together, and holds no lock afterwards.
    std::lock_guard<std::mutex> lock(m_optionsLock);
    return m_viewOptions;
}

void ChannelConfiguration::setViewOptions(const ChannelViewOptions& options) {
    std::lock_guard<std::mutex> lock(m_optionsLock);
    m_viewOptions = options;
}

std::string ChannelConfiguration::defaultBaseUrl() {
    return cloudHost() + "channel/1.2/";
}

std::string ChannelConfiguration::defaultFrontUrl() {
    return cloudHost() + "channelfront/1.2/cinemaPanel";
}

std::string ChannelConfiguration::defaultSharingUrl() {
    return cloudHost() + "channel/1.2/social/metadata/";
}

std::string ChannelConfiguration::defaultWebSiteUrl() {
    return std::string("https://") + settings::kChannelWebHost + "/";
}

// The default is used in three cases: there is no configuration, the value is empty, or the lookup
// throws a std::exception. An empty value therefore cannot be used to blank out an address.
std::string ChannelConfiguration::getValue(const std::string& key, const std::string& defaultValue) const {
    if (!m_configuration) return defaultValue;
    try {
        // The main thread must not wait for a fetch that a worker runs.
        const std::string value = pf::isMainThread() ? m_configuration->get(key) : m_configuration->fetch(key);
        return value.empty() ? defaultValue : value;
    } catch (const std::exception&) {
        return defaultValue;
    }
}

// The default travels as the text "1" or "0", so it meets the same comparison as a stored value. A
// missing key with defaultOn gives "1" and reads as on; a stored "true" reads as off, whatever the
// default.
bool ChannelConfiguration::getSwitch(const std::string& key, bool defaultOn) const {
    return getValue(key, defaultOn ? "1" : "0") == "1";
}

std::string ChannelConfiguration::getBaseUrl() const {
    return getValue("channel.base_url", defaultBaseUrl());
}

std::string ChannelConfiguration::getFrontUrl() const {
    return getValue("channel.front_url", defaultFrontUrl());
}

std::string ChannelConfiguration::getSharingUrl() const {
    return getValue("channel.sharing_url", defaultSharingUrl());
}

std::string ChannelConfiguration::getRedirectUrl(const std::string& groupId) const {
    return getValue(groupId == DEFAULT_GROUP_ID ? "channel.redirect_url" : "channel.gvc.redirect_url",
                    defaultWebSiteUrl());
}

// Without the key this is the default group's id, and isEnabled then looks at "channel.enabled"
// for it rather than at "channel.gvc.enabled".
std::string ChannelConfiguration::getGvcGroupId() const {
    return getValue("channel.gvc.groupId", DEFAULT_GROUP_ID);
}

bool ChannelConfiguration::isEnabled(const std::string& groupId) const {
    return groupId == DEFAULT_GROUP_ID ? getSwitch("channel.enabled", true) : isGvcEnabled();
}

bool ChannelConfiguration::isGvcEnabled() const {
    return getSwitch("channel.gvc.enabled", false);
}

bool ChannelConfiguration::isRedirectEnabled(const std::string& groupId) const {
    return getSwitch(groupId == DEFAULT_GROUP_ID ? "channel.redirect_enabled" : "channel.gvc.redirect_enabled",
                     false);
}

bool ChannelConfiguration::showFacebook() const {
    return getSwitch("social.showFacebook", true);
}

bool ChannelConfiguration::showTwitter() const {
    return getSwitch("social.showTwitter", true);
}

bool ChannelConfiguration::showWeibo() const {
    return getSwitch("social.showWeibo", true);
}

bool ChannelConfiguration::showOther() const {
    return getSwitch("social.showOther", true);
}

// Stops at the first network that is on. All four default to on, so sharing is off only when each
// of them has a stored value other than "1".
bool ChannelConfiguration::isSharingEnabled() const {
    return showFacebook() || showTwitter() || showWeibo() || showOther();
}

bool ChannelConfiguration::isVideoAgeRatingEnabled() const {
    return getSwitch("channel.videoAgeRating", false);
}

std::string ChannelConfiguration::getDeviceQuery() const {
    pf::DeviceInfo device;
    // One copy serves both sizes, so a change of options in between cannot mix an old width with a
    // new height.
    const ChannelViewOptions options = getViewOptions();
    std::string query = "on=" + qcs::urlEncode(device.getOSName());
    query += "&ov=" + qcs::urlEncode(device.getOSVersion());
    query += "&dm=" + qcs::urlEncode(device.getModel());
    // The separators are added outside urlEncode, so an ampersand in a model name cannot start a
    // new parameter. A view of 1024 by 768 adds "&sw=1024&sh=768".
    query += lang::Format("&sw={0}&sh={1}", static_cast<double>(options.width), static_cast<double>(options.height))
                 .format();
    return query;
}

}  // namespace channel
