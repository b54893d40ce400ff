#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud/channel/ChannelConfiguration.h"
#include "cloud/core/Configuration.h"
#include "cloud/core/tests/CloudTestSupport.h"
#include "engine/pf/DevicePlatform.h"
#include "engine/pf/LocaleSource.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "engine/pf/ScriptedLocaleSource.h"
#include "engine/pf/webview/HeadlessPageBackend.h"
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

    // The channel's addresses on this cloud (unless given), then the other
    // keys given.
    void configure(nlohmann::json keys = nlohmann::json::object()) {
        if (!keys.contains("channel.base_url")) keys["channel.base_url"] = cloud.address() + "/channel/1.2/";
        if (!keys.contains("channel.front_url"))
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

// What a recording listener heard, one line a report.
struct Lines {
    void add(const std::string& line) { lines.push_back(line); }
    // The lines so far; none are kept.
    std::vector<std::string> take() {
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }
    std::vector<std::string> lines;
};

// The headless page's loader: pages come over real HTTP, except the few
// addresses of other origins served from memory (matched without the query).
struct HttpPages {
    HttpPages() {
        pf::HeadlessPageBackend::setPageLoader([this](const std::string& url, std::string& html,
                                                      pf::WebViewBackend::Error& error) {
            requested.push_back(url);
            auto it = others.find(url.substr(0, url.find('?')));
            if (it != others.end()) {
                html = it->second;
                return true;
            }
            const size_t path = url.find('/', url.find("://") + 3);
            httplib::Client client(url.substr(0, path));
            client.set_read_timeout(30, 0);
            auto answer = client.Get(url.substr(path));
            if (!answer || answer->status != 200) {
                error = {pf::WebViewBackend::URL_ERROR_DOMAIN, -1100};
                return false;
            }
            html = answer->body;
            return true;
        });
    }
    ~HttpPages() { pf::HeadlessPageBackend::setPageLoader(nullptr); }
    std::map<std::string, std::string> others;
    std::vector<std::string> requested;
};

}  // namespace channel_test
