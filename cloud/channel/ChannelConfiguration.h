#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "cloud/channel/ChannelViewOptions.h"

namespace qcs {
class Configuration;
}

namespace channel {

// The channel's typed accessor of its keys in the session configuration
// ("channel." and "social."), with the built-in default for every key that
// is missing, empty or cannot be fetched, and the one shared copy of the
// view options. Switches are on exactly when the value is "1".
//
// Getters never fail. On the main thread they read the values already held
// and never wait for a fetch (the controller fetches the configuration on a
// worker first); on any other thread a getter fetches the configuration
// itself when nothing has fetched it yet in its life. The view options may
// be read from any thread.
class ChannelConfiguration {
public:
    // The session configuration is shared with the requests' workers, which
    // may outlive the controller.
    explicit ChannelConfiguration(std::shared_ptr<qcs::Configuration> configuration);
    ChannelConfiguration(const ChannelConfiguration&) = delete;
    ChannelConfiguration& operator=(const ChannelConfiguration&) = delete;

    ChannelViewOptions getViewOptions() const;
    void setViewOptions(const ChannelViewOptions& options);

    std::string getBaseUrl() const;
    std::string getFrontUrl() const;
    std::string getSharingUrl() const;
    // "channel.redirect_url" for the default group (exact bytes), else
    // "channel.gvc.redirect_url".
    std::string getRedirectUrl(const std::string& groupId) const;
    std::string getGvcGroupId() const;
    // The default group: "channel.enabled"; any other: isGvcEnabled().
    bool isEnabled(const std::string& groupId) const;
    bool isGvcEnabled() const;
    bool isRedirectEnabled(const std::string& groupId) const;
    bool showFacebook() const;
    bool showTwitter() const;
    bool showWeibo() const;
    bool showOther() const;
    bool isSharingEnabled() const;
    bool isVideoAgeRatingEnabled() const;

    // "on=OS&ov=VERSION&dm=MODEL&sw=WIDTH&sh=HEIGHT", the three texts
    // percent-encoded, the sizes those of the view options ("%g").
    std::string getDeviceQuery() const;

    // The built-in addresses (the build's channel hosts, https).
    static std::string defaultBaseUrl();
    static std::string defaultFrontUrl();
    static std::string defaultSharingUrl();
    static std::string defaultWebSiteUrl();

private:
    std::string getValue(const std::string& key, const std::string& defaultValue) const;
    bool getSwitch(const std::string& key, bool defaultOn) const;

    std::shared_ptr<qcs::Configuration> m_configuration;
    // The request workers read the sizes while the main thread may store
    // new options.
    mutable std::mutex m_optionsLock;
    ChannelViewOptions m_viewOptions;
};

}  // namespace channel
