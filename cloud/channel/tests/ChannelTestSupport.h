#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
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
#include "engine/pf/webview/NetworkPageLoader.h"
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

// What HttpPages shares with the page's workers.
struct HttpPagesState {
    std::mutex mutex;
    std::map<std::string, std::string> others;
    std::vector<std::string> requested;
};

// The headless page's loader: the network loader the game installs (pages
// over real HTTP on the page's workers), except the few addresses of other
// origins served from memory (matched without the query).
class HttpPages {
public:
    // The addresses the workers were asked for; safe to read while they run.
    class Requested {
    public:
        explicit Requested(std::shared_ptr<HttpPagesState> state) : m_state(std::move(state)) {}
        std::vector<std::string> snapshot() const {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            return m_state->requested;
        }
        size_t size() const { return snapshot().size(); }
        bool empty() const { return snapshot().empty(); }
        std::string operator[](size_t i) const { return snapshot().at(i); }
        // For range-for: over a snapshot taken at begin().
        std::vector<std::string>::const_iterator begin() const {
            m_iterated = snapshot();
            return m_iterated.cbegin();
        }
        std::vector<std::string>::const_iterator end() const { return m_iterated.cend(); }

    private:
        std::shared_ptr<HttpPagesState> m_state;
        mutable std::vector<std::string> m_iterated;
    };
    // others[url] = html serves that page from memory.
    class Others {
    public:
        struct Slot {
            std::shared_ptr<HttpPagesState> state;
            std::string url;
            void operator=(const std::string& html) const {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->others[url] = html;
            }
        };
        explicit Others(std::shared_ptr<HttpPagesState> state) : m_state(std::move(state)) {}
        Slot operator[](const std::string& url) const { return Slot{m_state, url}; }

    private:
        std::shared_ptr<HttpPagesState> m_state;
    };

    HttpPages() : others(m_state), requested(m_state) {
        pf::HeadlessPageBackend::WorkerPageLoader network = pf::NetworkPageLoader::make({});
        // The workers hold the state, not this object: they may outlive it.
        pf::HeadlessPageBackend::setWorkerPageLoader(
            [state = m_state, network](const std::string& url, const pf::HeadlessPageBackend::CancelFlag& cancelled,
                                       pf::HeadlessPageBackend::FetchedPage& page, pf::WebViewBackend::Error& error) {
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    state->requested.push_back(url);
                    auto it = state->others.find(url.substr(0, url.find('?')));
                    if (it != state->others.end()) {
                        page.html = it->second;
                        return true;
                    }
                }
                return network(url, cancelled, page, error);
            });
    }
    ~HttpPages() { pf::NetworkPageLoader::uninstall(); }
    HttpPages(const HttpPages&) = delete;
    HttpPages& operator=(const HttpPages&) = delete;

private:
    std::shared_ptr<HttpPagesState> m_state = std::make_shared<HttpPagesState>();

public:
    Others others;
    Requested requested;
};

}  // namespace channel_test
