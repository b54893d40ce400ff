/*
 * Joins the scripts' "QuilmChannel" table to the channel controller. Script calls are passed on
 * once initialize has made the controller, and its reports return through callScript, which logs a
 * failing script function instead of letting the exception out. Until then links wait in a queue
 * that initialize empties, and the other calls answer as if no view were open. Remote
 * notifications either refresh the content or are handed to the scripts. The watch state is kept
 * as encrypted JSON in the app-data folder, and m_keepDataFile stops saves from replacing a file
 * that could not be read or moved away.
 */
#include "pemberlock/online/QuilmChannelService.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>

#include "cloud/channel/Channel.h"
#include "cloud/channel/ChannelAdsAdapter.h"
#include "cloud/channel/ChannelConstants.h"
#include "cloud/channel/ChannelSharingDialog.h"
#include "cloud/channel/ChannelVideoPlayer.h"
#include "cloud/channel/ChannelView.h"
#include "cloud/channel/ChannelWebView.h"
#include "cloud/core/PlatformQueries.h"
#include "cloud/notifications/NotificationService.h"
#include "cloud/socialui/SocialSharingView.h"
#include "engine/io/AppDataInputStream.h"
#include "engine/io/AppDataOutputStream.h"
#include "engine/io/AppFolders.h"
#include "engine/io/Streams.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/lua/LuaTable.h"
#include "engine/pf/PrivateJSONFile.h"
#include "engine/pf/VideoPlayer.h"
#include "engine/pf/WebView.h"
#include "engine/pf/video/MovieBackend.h"
#include "engine/pf/video/TSVideoPlayerDelegate.h"
#include "engine/pf/webview/WebViewBackend.h"
#include "engine/util/AES.h"
#include "engine/util/JSON.h"
#include "pemberlock/online/QuilmCloudManager.h"
#include "pemberlock/online/ScriptFields.h"

namespace {

// Far more than the watch state of years of play; a larger file is not read.
constexpr int MAX_DATA_FILE_BYTES = 32 * 1024 * 1024;

// The channel's share in the game: the social sharing dialog. Its close
// reports one "not shared" response a network, which the channel takes as
// a cancel, so the dismissal callback is not needed.
class SharingDialog final : public channel::ChannelSharingDialog {
public:
    SharingDialog(int x, int y, int width, int height, const social::SharingRequest& request, Completed completed)
        : m_view(x, y, width, height, request) {
        m_view.setCallbacks(nullptr, std::move(completed));
    }

private:
    social::SocialSharingView m_view;
};

std::unique_ptr<channel::ChannelSharingDialog> makeSharingDialog(int x, int y, int width, int height,
                                                                 const social::SharingRequest& request,
                                                                 channel::ChannelSharingDialog::Completed completed,
                                                                 channel::ChannelSharingDialog::Dismissed) {
    return std::make_unique<SharingDialog>(x, y, width, height, request, std::move(completed));
}

// The string member "alert" of the payload's object name; "" without one.
// Throws for an "alert" that is not a string.
std::string alertOf(const util::JSON& payload, const char* name) {
    // The caller must have checked hasObject(name) first. With {"aps":{"alert":"Hi"}} and the name
    // "aps" the result is "Hi".
    const util::JSON& object = payload.get(name);
    return object.hasKey("alert") ? object.getString("alert") : std::string();
}

// The format must hold exactly one %s, which takes detail. The caller passes its own function and
// line, since __LINE__ in here would name this helper.
void logError(const char* function, int line, const char* format, const char* detail) {
    lang::log::write(QuilmChannelService::LOG_TAG, __FILE__, function, line, lang::log::LEVEL_ERROR, format, detail);
}

}  // namespace

QuilmChannelService::QuilmChannelService(QuilmCloudManager* manager, OnlineGame* game)
    : lua::LuaObject(game->getScriptObject().getState()),
      m_configuration(manager->getCloudConfiguration()),
      m_resources(game->getResources()),
      m_dataKey(game->getSaveDataKey()) {
    registerMethod("openChannelView", this, &QuilmChannelService::openChannelView);
    registerMethod("cancelChannelViewLoading", this, &QuilmChannelService::cancelChannelViewLoading);
    registerMethod("updateNewContent", this, &QuilmChannelService::updateNewContent);
    registerMethod("numOfNewContent", this, &QuilmChannelService::numOfNewContent);
    registerMethod("onMenuInitialised", this, &QuilmChannelService::onMenuInitialised);
    registerMethod("isChannelViewOpened", this, &QuilmChannelService::isChannelViewOpened);
    registerMethod("closeChannelView", this, &QuilmChannelService::closeChannelView);
    registerMethod("channelScreen", this, &QuilmChannelService::channelScreen);
    getState()->getGlobals()->set("QuilmChannel", static_cast<const lua::LuaTable&>(*this));
    // Listening starts before there is a channel, so onRemoteNotification has to check m_channel
    // itself. The lambda captures this, which is why the destructor clears m_links.
    m_links.insert(lang::event::listen(QuilmCloudManager::REMOTE_NOTIFICATION_RECEIVED,
                                       [this](std::string serviceId, std::string payload, bool appActive) {
                                           onRemoteNotification(serviceId, payload, appActive);
                                       }));
}

QuilmChannelService::~QuilmChannelService() {
    // The controller stores the watch state as it goes: this service must
    // still be whole then.
    m_channel = nullptr;
    m_links.clear();
    // Cleared only after the channel is gone, because setChannelData encrypts with this key.
    m_dataKey.clear();
    m_configuration.reset();
}

std::string QuilmChannelService::getName() {
    return channel::Channel::getServiceName();
}

// Both reading and saving use this name. It follows the service's name, so a change there would
// leave the stored history behind under the old file name.
std::string QuilmChannelService::getDataFileName() {
    return getName() + ".json";
}

template <class... A>
void QuilmChannelService::callScript(const char* name, const A&... arguments) {
    // A function the scripts lack, or one that fails, must not end the game.
    if (!hasRawField(*this, name)) {
        logError("callScript", __LINE__, "QuilmChannel has no function %s", name);
        return;
    }
    // The controller's reports arrive through here too, so an exception caught here does not
    // travel back into the controller.
    try {
        call(name, arguments...);
    } catch (const std::exception& e) {
        lang::log::write(LOG_TAG, __FILE__, "callScript", __LINE__, lang::log::LEVEL_ERROR,
                         "QuilmChannel.%s failed: %s", name, e.what());
    }
}

void QuilmChannelService::initialize() {
    // A second call keeps the running channel. After an offline attempt m_channel is still null,
    // so a later call tries again.
    if (m_channel) return;
    qcs::Identity* identity = m_configuration->getIdentity();
    std::vector<WaitingLink> links;
    // The queue is emptied before the identity is checked: offline these links are dropped, and
    // links that come later find the whole queue free.
    links.swap(m_waitingLinks);
    // Offline there is no channel: the methods answer as before initialize.
    if (!identity) {
        if (!links.empty())
            lang::log::write(LOG_TAG, __FILE__, "initialize", __LINE__, lang::log::LEVEL_WARNING,
                             "%zu links not opened: there is no channel offline", links.size());
        return;
    }
    // The ads adapter and the sharing factory are put in place before the channel is made, so it
    // never exists without them.
    channel::ChannelAdsAdapter::install();
    channel::ChannelSharingDialog::setFactory(makeSharingDialog);
    m_channel = new channel::Channel(this, m_resources, identity);
    // The callback is optional, so it is looked up first; callScript would log its absence as an
    // error. It runs before the waiting links are opened, so the scripts hear of the service
    // before any view it opens.
    if (hasRawField(*this, "onServiceAvailabilityChanged")) callScript("onServiceAvailabilityChanged");
    for (const WaitingLink& link : links) openChannelViewWithUrl(link.url, link.width, link.height);
}

void QuilmChannelService::setActive(bool active) {
    if (m_channel) m_channel->activate(active);
}

bool QuilmChannelService::isBusy() {
    return m_channel && m_channel->isChannelViewOpened();
}

// ---- the scripts' methods ----------------------------------------------------

void QuilmChannelService::openChannelView(std::string locale, int width, int height, std::string payload,
                                          std::string entryPoint) {
    // Unlike a link, this request is not queued. The failure is reported during the call itself,
    // so the scripts must be ready for the callback before openChannelView returns.
    if (!m_channel) {
        callScript("onChannelLoadingFailed");
        return;
    }
    const std::pair<std::string, std::string> service =
        qcs::NotificationService::serviceInfoFromRemoteNotification(payload);
    // A size below nothing is taken as none: the screen's.
    if (width < 0 || height < 0) width = height = 0;
    // One negative side resets both: 800 by -1 has become 0 by 0 here.
    m_channel->openChannelView(locale, width, height, service.second, entryPoint, false, "", "", "",
                               channel::DEFAULT_GROUP_ID);
}

// Opens the link at once when there is a channel; otherwise it waits for initialize. With
// MAX_WAITING_LINKS already waiting, the newest link is the one dropped, and the earlier ones keep
// their order.
void QuilmChannelService::openChannelViewWithUrl(const std::string& url, int width, int height) {
    if (m_channel) {
        m_channel->openChannelViewWithUrl(url, width, height, "", "", "", false, "", "");
    } else if (m_waitingLinks.size() < MAX_WAITING_LINKS) {
        m_waitingLinks.push_back({url, width, height});
    } else {
        lang::log::write(LOG_TAG, __FILE__, "openChannelViewWithUrl", __LINE__, lang::log::LEVEL_WARNING,
                         "A link was dropped: %zu wait for the channel already", m_waitingLinks.size());
    }
}

void QuilmChannelService::cancelChannelViewLoading() {
    if (m_channel) m_channel->cancelChannelViewLoading();
}

bool QuilmChannelService::updateNewContent() {
    // The scripts' own request goes out as IfDue; a notification that arrives while the app is
    // active uses Now instead.
    return m_channel && m_channel->updateNewContent(channel::Channel::IfDue);
}

int QuilmChannelService::numOfNewContent() {
    return m_channel ? m_channel->numOfNewContent() : 0;
}

bool QuilmChannelService::isChannelViewOpened() {
    return m_channel && m_channel->isChannelViewOpened();
}

bool QuilmChannelService::closeChannelView() {
    if (!m_channel || !m_channel->isChannelViewOpened() || !m_channel->getView()) return false;
    // True means that the close was asked for, not that the view is gone; onChannelClosed is the
    // report for that.
    m_channel->getView()->closeLater();
    return true;
}

namespace {

// At most max bytes of the text, never a character cut in two.
std::string shortText(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text;
    // The byte at end is the first one left out. While it is a UTF-8 continuation byte the cut
    // lies inside a character, so end moves back to that character's first byte. With max 4,
    // "abcé" has 5 bytes and byte 4 is the second half of "é", so end drops to 3 and the result is
    // "abc...". The dots come on top of max.
    std::size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...";
}

const char* stateName(channel::ChannelView::State state) {
    // The scripts see four words only. A state not listed here, including one added later, reads
    // as "closing".
    switch (state) {
        case channel::ChannelView::Created:
        case channel::ChannelView::Loading:
        case channel::ChannelView::Ready:
            return "loading";
        case channel::ChannelView::Shown:
            return "shown";
        case channel::ChannelView::PreRoll:
        case channel::ChannelView::Playing:
            return "playing";
        default:
            return "closing";
    }
}

}  // namespace

// Builds a fresh table on each call. Without a view it holds "open" alone, so the scripts must
// expect the other fields to be missing.
lua::LuaTable QuilmChannelService::channelScreen() {
    lua::LuaTable screen(getState());
    const bool open = m_channel && m_channel->isChannelViewOpened();
    screen.set("open", open);
    channel::ChannelView* view = open ? m_channel->getView() : nullptr;
    if (!view) {
        // Forgetting the page makes the next view read its title anew, even when it opens at the
        // same address.
        m_screenPage.clear();
        m_screenTitle.clear();
        return screen;
    }
    screen.set("state", std::string(stateName(view->getState())));
    // Read once a page, not every frame: the page's scripts decide what
    // reading its title costs. A page without one yet (its load under way)
    // is asked again a second later.
    pf::WebViewBackend* page = view->getWebView() && view->getWebView()->getWebView()
                                   ? view->getWebView()->getWebView()->getBackend()
                                   : nullptr;
    // A missing web view or backend gives an empty address and then an empty title, so it is
    // looked at again like a page that has no title yet.
    const std::string address = page ? page->getPageURL() : std::string();
    // A steady clock, so that changing the device's time neither stretches nor skips the
    // one-second wait.
    const auto now = std::chrono::steady_clock::now();
    if (address != m_screenPage || (m_screenTitle.empty() && now >= m_screenTitleRetry)) {
        m_screenPage = address;
        m_screenTitle = page ? shortText(page->pageTitle(), SCREEN_TEXT_BYTES) : std::string();
        // Set on every read, but looked at only while the title is empty. A title found empty at 0
        // s is reused until 1 s and then read again; one that was found stays until the address
        // changes.
        m_screenTitleRetry = now + std::chrono::seconds(1);
    }
    screen.set("title", m_screenTitle);
    // PreRoll also has the state "playing" but gets neither "video" nor "seconds", so the scripts
    // cannot take one to mean the other.
    if (view->getState() == channel::ChannelView::Playing) {
        screen.set("video", shortText(view->getCurrentVideo().title, SCREEN_TEXT_BYTES));
        double seconds = 0;
        // Each step down to the movie can be null, and then seconds stays 0.
        if (view->getPlayer() && view->getPlayer()->getPlayer() && view->getPlayer()->getPlayer()->getDelegate() &&
            view->getPlayer()->getPlayer()->getDelegate()->getMovie())
            seconds = view->getPlayer()->getPlayer()->getDelegate()->getMovie()->getCurrentPlaybackTime();
        // A time that is negative, infinite or not a number is given as 0: 12.5 stays 12.5, while
        // -1 becomes 0.
        screen.set("seconds", static_cast<float>(std::isfinite(seconds) && seconds > 0 ? seconds : 0));
    }
    return screen;
}

void QuilmChannelService::onMenuInitialised() {
    if (!m_channel || !qcs::hasRemoteNotificationOption()) return;
    const std::string payload = qcs::remoteNotificationPayload();
    const std::string serviceId = qcs::NotificationService::serviceIdFromRemoteNotification(payload);
    // Analytics are reported whichever service the notification names; only the callback below is
    // limited to this service and to a closed view.
    reportLaunchNotification(payload);
    if (serviceId == getName() && !m_channel->isChannelViewOpened())
        callScript("onRemoteNotificationReceived", payload);
}

void QuilmChannelService::reportLaunchNotification(const std::string& payload) {
    std::string type, text;
    try {
        util::JSON document;
        document.parse(payload);
        // A payload without a service object, or without its id or content, is passed over without
        // a log line. Only text that fails to parse or a member of the wrong type reaches the
        // warning below.
        if (!document.isObject() || !document.hasObject("service")) return;
        const util::JSON& service = document.get("service");
        if (!service.hasKey("id") || !service.hasKey("content")) return;
        // An id "news" with the content "42" gives the type "news_42".
        type = service.getString("id") + "_" + service.getString("content");
        // The first object present decides: an "aps" without an alert leaves the text empty, and
        // "gcm" is not consulted. The event is sent even with an empty text.
        if (document.hasObject("aps"))
            text = alertOf(document, "aps");
        else if (document.hasObject("gcm"))
            text = alertOf(document, "gcm");
    } catch (const std::exception&) {
        // The payload is the sender's text: it is not logged.
        lang::log::write("", __FILE__, "onMenuInitialised", __LINE__, lang::log::LEVEL_WARNING,
                         "Can't parse the JSON payload of a remote notification for analytics");
        return;
    }
    lua::LuaTable details(getState());
    details.set("type", type);
    details.set("textString", text);
    callScript("notifyEventManager", "EID_ANALYTICS_PUSH_NOTIFICATION_WORKED", details);
}

void QuilmChannelService::onRemoteNotification(const std::string& serviceId, const std::string& payload,
                                               bool appActive) {
    // A notification that comes before the channel exists is dropped here, not queued as links
    // are.
    if (serviceId != getName() || !m_channel) return;
    // While the app is active the content is refreshed at once and the payload is not given to the
    // scripts. Otherwise they get it, unless a view is already open, in which case nothing
    // happens.
    if (appActive)
        m_channel->updateNewContent(channel::Channel::Now);
    else if (!m_channel->isChannelViewOpened())
        callScript("onRemoteNotificationReceived", payload);
}

// ---- the controller's reports ------------------------------------------------

void QuilmChannelService::onChannelLoadingFailed() {
    // openChannelView makes the same callback when there is no channel, so the scripts handle both
    // failures in one place.
    callScript("onChannelLoadingFailed");
}

void QuilmChannelService::onChannelShown() {
    callScript("onChannelShown");
}

void QuilmChannelService::onChannelClosed() {
    callScript("onChannelClosed");
}

void QuilmChannelService::onChannelCancelled() {
    callScript("onChannelCancelled");
}

void QuilmChannelService::onNewChannelContentUpdated(int count) {
    callScript("onNewChannelContentUpdated", count);
}

// ---- the watch state's file ----------------------------------------------------

std::string QuilmChannelService::getChannelData() {
    // Gives the stored JSON text, or an empty string when there is none to use. Failures part in
    // two: a file that cannot be opened or has no usable key stays in place and blocks saving,
    // while one whose contents are bad is moved aside so that saving can start afresh.
    const std::string name = getDataFileName();
    std::string path;
    try {
        path = io::rootPath(io::getAppDataRoot(), name);
    } catch (const std::exception&) {
        return std::string();  // no app-data folder: nothing stored, nothing to keep
    }
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link whose target is missing is not mistaken
    // for "none yet".
    if (::lstat(path.c_str(), &st) != 0) return std::string();  // none yet
    std::vector<uint8_t> cipher, plain;
    bool damaged = false;
    try {
        io::AppDataInputStream in(name);
        // Exactly 33554432 bytes are still read. One byte more counts as damaged without loading
        // anything, and the file is set aside below.
        if (in.available() > MAX_DATA_FILE_BYTES) {
            damaged = true;
        } else {
            cipher = io::readAll(in);
        }
    } catch (const std::exception& e) {
        // There but unreadable (its mode, a folder in its place): it may
        // still hold the history, so it is left as it is and not replaced.
        m_keepDataFile = true;
        logError("getChannelData", __LINE__, "The channel data cannot be read (%s); it is kept and not saved over",
                 e.what());
        return std::string();
    }
    try {
        // An empty file is not damage: it gives an empty text and stays open to being saved over.
        if (!damaged && !cipher.empty()) {
            const util::AES aes(m_dataKey, util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_PKCS7);
            // A false result is blamed on the file's contents, an exception on the key; only the
            // first lets the file be moved aside.
            damaged = !aes.decrypt(cipher, plain);
        }
    } catch (const std::exception& e) {
        m_keepDataFile = true;  // no usable key: nothing can be read or saved
        logError("getChannelData", __LINE__, "The channel data cannot be decrypted: %s", e.what());
        return std::string();
    }
    std::string text(plain.begin(), plain.end());
    if (!damaged && !text.empty()) {
        try {
            util::JSON document;
            // Parsed only as a check, and the text itself is returned. Wrongly decrypted bytes can
            // end in valid padding by chance, and this stops them from being passed on as history.
            document.parse(text);
        } catch (const std::exception&) {
            damaged = true;
        }
    }
    // An empty result from setAsideCorruptFile means the file is still in place, so saving is
    // blocked. After a successful move the next save writes a new file.
    if (damaged) {
        // Saving over it would lose the history for good: it goes aside.
        if (pf::setAsideCorruptFile(path, LOG_TAG).empty()) m_keepDataFile = true;
        return std::string();
    }
    return text;
}

void QuilmChannelService::setChannelData(const std::string& data) {
    // Set by getChannelData and cleared by none of these methods, so once it is set, later saves
    // are refused as well.
    if (m_keepDataFile) {
        logError("setChannelData", __LINE__, "Error when writing ChannelData.%s",
                 " The stored file that could not be read is kept.");
        return;
    }
    try {
        // The key, key length mode and padding must match those in getChannelData, or the next
        // read takes the file for damaged.
        const util::AES aes(m_dataKey, util::AES::KEY_LENGTH_AUTO, util::AES::PAD_MODE_PKCS7);
        std::vector<uint8_t> cipher;
        // Encrypting comes before the stream is opened, so an unusable key fails while the stored
        // file is still untouched.
        aes.encrypt(std::vector<uint8_t>(data.begin(), data.end()), cipher);
        io::AppDataOutputStream out(getDataFileName());
        if (!cipher.empty()) out.write(cipher.data(), static_cast<int>(cipher.size()));
        // Closed inside the try, so that an error thrown while finishing the file is logged too.
        // The caller is not told of a failed save.
        out.close();
    } catch (const std::exception&) {
        logError("setChannelData", __LINE__, "Error when writing ChannelData.%s", "");
    }
}
