#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/channel/ChannelConfiguration.h"
#include "cloud/core/Configuration.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/LocaleSource.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "engine/pf/ScriptedLocaleSource.h"
#include "testing/cloud/ChannelService.h"
#include "testing/cloud/ConfigurationService.h"
#include "testing/cloud/LocalCloud.h"
#include "testing/cloud/TestIdentity.h"

namespace channel_test {

using namespace std::chrono_literals;

// A local cloud with the configuration and channel services, a test
// identity, a scripted device ("Linux", "12", "x86_64") and locale, and a
// channel configuration over a session configuration of its own.
class ChannelCloud {
public:
    ChannelCloud() {
        pf::DevicePlatform::set(device);
        pf::LocaleSource::set(locale);
        auto configs = std::make_unique<localcloud::ConfigurationService>();
        configService = configs.get();
        cloud.addService(std::move(configs));
        auto channels = std::make_unique<localcloud::ChannelService>();
        channelService = channels.get();
        cloud.addService(std::move(channels));
        cloud.start();
        identity = new localcloud::TestIdentity(
            cloud.address(), "app1", [this] { return cloud.tokens().issue("access", "dev1", 0, 3600s).value; });
        session = std::make_shared<qcs::Configuration>(identity);
        configuration = std::make_shared<channel::ChannelConfiguration>(session);
    }
    ~ChannelCloud() {
        cloud.stop();
        pf::DevicePlatform::set(nullptr);
        pf::LocaleSource::set(nullptr);
    }

    // The channel's addresses on this cloud, then the other keys given.
    void configure(nlohmann::json keys = nlohmann::json::object()) {
        keys["channel.base_url"] = cloud.address() + "/channel/1.2/";
        keys["channel.front_url"] = cloud.address() + "/channelfront/1.2/cinemaPanel";
        configService->setConfig("dev1", keys);
        session->fetchConfiguration();
    }

    cloud_test::AppDataFolder appData;
    lang::Ptr<pf::ScriptedDevicePlatform> device{new pf::ScriptedDevicePlatform()};
    lang::Ptr<pf::ScriptedLocaleSource> locale{new pf::ScriptedLocaleSource({"fi_FI"})};
    localcloud::LocalCloud cloud;
    localcloud::ConfigurationService* configService = nullptr;
    localcloud::ChannelService* channelService = nullptr;
    lang::Ptr<localcloud::TestIdentity> identity;
    std::shared_ptr<qcs::Configuration> session;
    std::shared_ptr<channel::ChannelConfiguration> configuration;
};

}  // namespace channel_test
