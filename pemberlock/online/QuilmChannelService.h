#pragma once

#include <chrono>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cloud/channel/ChannelListener.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"
#include "engine/lua/LuaObject.h"
#include "engine/lua/LuaTable.h"
#include "pemberlock/online/CloudConfiguration.h"
#include "pemberlock/online/IQuilmCloudService.h"
#include "pemberlock/online/OnlineGame.h"

class QuilmCloudManager;

namespace channel {
class Channel;
}

// The game's video channel ("channel") and the scripts' object
// "QuilmChannel": its methods open the channel and ask for new videos, and
// the controller's reports come back as calls of the scripts' functions of
// the same names on the object ("onChannelLoadingFailed", "onChannelShown",
// "onChannelClosed", "onChannelCancelled", "onNewChannelContentUpdated",
// "onRemoteNotificationReceived", and its own "notifyEventManager"). Those
// calls are protected: a missing function or a script error is logged and
// the game goes on. The controller is made by initialize (never without a
// cloud identity); until then the methods answer false, 0 or, for an open,
// "onChannelLoadingFailed". The service is busy while the view is open.
//
// The watch state lives in the app-data file "channel.json", encrypted with
// the game's save-data key and saved atomically. A file there that does not
// decrypt to a JSON document is set aside (channel.json.corrupt) and the
// channel starts empty; when it cannot be set aside, nothing is saved over
// it for the rest of the run. Main thread only.
class QuilmChannelService : public lua::LuaObject, public IQuilmCloudService, public channel::ChannelListener {
public:
    static constexpr const char* LOG_TAG = "QuilmChannel";

    QuilmChannelService(QuilmCloudManager* manager, OnlineGame* game);
    ~QuilmChannelService() override;
    QuilmChannelService(const QuilmChannelService&) = delete;
    QuilmChannelService& operator=(const QuilmChannelService&) = delete;

    // Once: installs the channel's ads and sharing dialog, makes the
    // controller, then "onServiceAvailabilityChanged" when the scripts have it.
    void initialize() override;
    bool requiresIdentity() override { return true; }
    void setActive(bool active) override;
    bool isBusy() override;
    std::string getName() override;
    bool isAvailable() override { return m_channel != nullptr; }

    // The listener of QuilmCloudManager::REMOTE_NOTIFICATION_RECEIVED.
    void onRemoteNotification(const std::string& serviceId, const std::string& payload, bool appActive);
    // A URL the application was opened with (a deep link). One that comes
    // before the controller (the start's, before the scripts initialise the
    // cloud) waits for it; offline it is dropped with a log line.
    void openChannelViewWithUrl(const std::string& url, int width, int height);
    // Links kept for the controller at most; later ones are dropped.
    static constexpr std::size_t MAX_WAITING_LINKS = 8;

    void onChannelLoadingFailed() override;
    void onChannelShown() override;
    void onShowCredits() override {}
    void onChannelClosed() override;
    void onChannelCancelled() override;
    void onNewChannelContentUpdated(int count) override;
    std::string getChannelData() override;
    void setChannelData(const std::string& data) override;

    // The Lua methods.
    void openChannelView(std::string locale, int width, int height, std::string payload, std::string entryPoint);
    void cancelChannelViewLoading();
    bool updateNewContent();
    int numOfNewContent();
    void onMenuInitialised();
    bool isChannelViewOpened();
    // Closes the open channel as its page's close does (the page has no
    // screen here to show a close button); false when none is open.
    bool closeChannelView();
    // What the channel shows now, for the game to draw while it is open:
    // "open", and then "state" ("loading", "shown", "playing" or "closing"),
    // "title" (the page's), "video" (the playing video's title) and
    // "seconds" (its playback time). Texts from the page are cut to
    // SCREEN_TEXT_BYTES; the title is read once a page.
    lua::LuaTable channelScreen();
    static constexpr std::size_t SCREEN_TEXT_BYTES = 64;

    // Null until initialize.
    channel::Channel* getChannel() const { return m_channel.get(); }
    // "channel.json".
    std::string getDataFileName();

private:
    // Calls the scripts' function; a failure is logged, never thrown.
    template <class... A>
    void callScript(const char* name, const A&... arguments);
    void reportLaunchNotification(const std::string& payload);

    lang::Ptr<channel::Channel> m_channel;
    struct WaitingLink {
        std::string url;
        int width, height;
    };
    std::vector<WaitingLink> m_waitingLinks;
    std::shared_ptr<CloudConfiguration> m_configuration;
    game::Resources* m_resources;
    std::vector<uint8_t> m_dataKey;
    std::set<lang::Ptr<lang::event::Link>> m_links;
    // The stored file could not be read nor set aside: it is not replaced.
    bool m_keepDataFile = false;
    // The page whose title channelScreen gives, and that title.
    std::string m_screenPage;
    std::string m_screenTitle;
    std::chrono::steady_clock::time_point m_screenTitleRetry;
};
