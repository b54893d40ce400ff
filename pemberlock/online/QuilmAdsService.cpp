/*
 * Connects the cloud's ads manager with the scripts and the game's drawing. Script calls on the
 * global "QuilmAds" go down to the manager, and its listener calls come back as script callbacks
 * on the same table; image ads become sprites on the way. The manager is made by initialize, and
 * only with a cloud identity. Until then placement requests are dropped, while a requested session
 * and the customer parameters are remembered and applied once it exists. After a long enough
 * absence setActive starts a further session.
 */
#include "pemberlock/online/QuilmAdsService.h"

#include <climits>
#include <cstdint>

#include "cloud/ads/ConversionTracker.h"
#include "engine/game/SpriteSheet.h"
#include "engine/gr/Image.h"
#include "engine/io/ByteArrayInputStream.h"
#include "engine/lang/Clock.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/lua/LuaStackGuard.h"
#include "pemberlock/online/QuilmCloudManager.h"
#include "pemberlock/online/ScriptCallback.h"
#include "pemberlock/online/ScriptFields.h"

namespace {

// The clock is a static inside the function, so it is built on first use. While it is empty, nowMs
// reads the system time.
std::function<int64_t()>& sessionClock() {
    static std::function<int64_t()> clock;
    return clock;
}

int64_t nowMs() {
    if (sessionClock()) return sessionClock()();
    return static_cast<int64_t>(lang::currentTimeMillis());
}

// An unknown state gives an empty text, and adStateChanged is still called with it.
const char* stateText(int32_t state) {
    switch (state) {
        case 0: return "hidden";
        case 1: return "shown";
        case 2: return "expanded";
        case 3: return "ready";
        case 4: return "failed";
        default: return "";
    }
}

}  // namespace

QuilmAdsService::QuilmAdsService(QuilmCloudManager* manager, OnlineGame* game)
    : lua::LuaObject(game->getScriptObject().getState()),
      m_game(game),
      m_configuration(manager->getCloudConfiguration()),
      m_context(game->getContext()),
      m_resources(game->getResources()) {
    // A game without a rendering context is allowed: the screen size is then not read, and
    // onRenderableReady turns every ad down.
    if (m_context) {
        m_screenWidth = m_context->getWidth();
        m_screenHeight = m_context->getHeight();
    }
    registerMethod("refresh", this, &QuilmAdsService::refresh);
    registerMethod("addPlacement", this, &QuilmAdsService::addPlacement);
    registerMethod("addPlacementWithGeometry", this, &QuilmAdsService::addPlacementWithGeometry);
    registerMethod("addPlacementNative", this, &QuilmAdsService::addPlacementNative);
    registerMethod("show", this, &QuilmAdsService::show);
    registerMethod("hide", this, &QuilmAdsService::hide);
    registerMethod("click", this, &QuilmAdsService::click);
    registerMethod("trackConversion", this, &QuilmAdsService::trackConversion);
    registerMethod("startSession", this, &QuilmAdsService::startSession);
    registerMethod("isAdManagerReady", this, &QuilmAdsService::isAdManagerReady);
    getState()->getGlobals()->set("QuilmAds", static_cast<const lua::LuaTable&>(*this));

    // An empty age or gender is left out instead of being sent as an empty value. The new map
    // replaces the old one, so the values of an earlier account do not linger.
    m_ageGenderLink = lang::event::listen(QuilmCloudManager::ACCOUNT_AGE_GENDER_RECEIVED,
                                          [this](std::string age, std::string gender) {
                                              std::map<std::string, std::string> parameters;
                                              if (!age.empty()) parameters["age"] = age;
                                              if (!gender.empty()) parameters["gender"] = gender;
                                              updateCustomerParameters(parameters);
                                          });
}

// The manager holds this object as its listener and reward listener, so it goes first, while the
// other members are still whole.
QuilmAdsService::~QuilmAdsService() {
    m_manager.reset();
    m_ageGenderLink = nullptr;
    m_customerParameters.clear();
    m_configuration.reset();
}

void QuilmAdsService::setClock(std::function<int64_t()> clock) {
    sessionClock() = std::move(clock);
}

template <class... A>
void QuilmAdsService::callback(const char* name, const A&... arguments) {
    callOptionalScriptCallback(*this, "QuilmAds", name, arguments...);
}

void QuilmAdsService::initialize() {
    // Once a manager exists further calls do nothing. A call without an identity leaves m_manager
    // empty, so a later one can still make it.
    if (m_manager) return;
    qcs::Identity* identity = m_configuration->getIdentity();
    // Offline there is no ads service: the scripts keep the behaviour of a
    // service not initialised.
    if (!identity) return;
    m_manager = std::make_unique<qcs::ads::Manager>(lang::Ptr<qcs::Identity>(identity));
    m_manager->setListener(this);
    // Passing the member itself hands over what arrived before there was a manager and reads the
    // customer string afresh.
    updateCustomerParameters(m_customerParameters);
    m_manager->setRewardListener(this);
    // A startSession made before this point only set the flag; its session begins here.
    if (m_sessionStarted) startManagerSession();
    // Comes last, so a script that adds placements in this callback finds the manager fully set
    // up.
    callback("serviceAvailable");
}

void QuilmAdsService::updateCustomerParameters(const std::map<std::string, std::string>& parameters) {
    // initialize passes the member itself, which needs no copy onto itself. Any other map replaces
    // the whole set, and the customer and version entries are put back below.
    if (&parameters != &m_customerParameters) m_customerParameters = parameters;
    lua::LuaObject& scripts = m_game->getScriptObject();
    {
        lua_State* L = scripts.getState()->getInterpreter();
        lua::LuaStackGuard guard(L);
        scripts.push();
        lua_pushstring(L, "customerString");
        // The raw read bypasses metatables, so no script code runs here.
        lua_rawget(L, -2);
        const int type = lua_type(L, -1);
        // A number is accepted in its text form. With any other type, nil included, no customer
        // entry is written: a replaced map then goes without one, while the member passed by
        // initialize keeps the one it had.
        if (type == LUA_TSTRING || type == LUA_TNUMBER) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            // Copied while the value is still on the Lua stack, as the text belongs to Lua. The
            // explicit length keeps zero bytes inside it.
            m_customerParameters["customer"] = std::string(text, length);
        }
    }
    m_customerParameters["version"] = VERSION;
    if (m_manager) m_manager->setCustomerParameters(m_customerParameters);
}

void QuilmAdsService::setActive(bool active) {
    if (!m_sessionStarted || !m_manager) return;
    const int64_t now = nowMs();
    if (!active) {
        m_lastDeactivationMs = now;
        return;
    }
    // The whole difference: one taken on 32 bits would read an absence of
    // more than 24 days as none.
    if (m_lastDeactivationMs > 0 && now - m_lastDeactivationMs > SESSION_PAUSE_MS) startManagerSession();
}

// Needs a manager: the three callers have made or tested it before they come here.
void QuilmAdsService::startManagerSession() {
    ++m_sessionStarts;
    m_manager->startSession();
}

void QuilmAdsService::onAdStateChanged(const std::string& placement, int32_t state) {
    callback("adStateChanged", placement, stateText(state));
}

void QuilmAdsService::onAdSizeChanged(const std::string& placement, int32_t width, int32_t height) {
    callback("adSizeChanged", placement, width, height);
}

// The callback's field is looked up before the action is claimed, so true is returned only when
// the scripts have an "adOpenMarbo" to receive it.
bool QuilmAdsService::onAdAction(const std::string&, const std::string& action) {
    if (action != "OpenMarbo" || !hasRawField(*this, "adOpenMarbo")) return false;
    callback("adOpenMarbo");
    return true;
}

// True means the ad is registered as a sprite and the scripts have been told. For a placement
// "banner" of type "image/png" the image is decoded under the name "banner.png" and becomes sprite
// "AD_banner" in a sheet of the same name. The type must match exactly; other types are turned
// down.
bool QuilmAdsService::onRenderableReady(const std::string& placement, const qcs::ads::Renderable& renderable) {
    std::string extension;
    if (renderable.contentType == "image/png")
        extension = ".png";
    else if (renderable.contentType == "image/jpeg" || renderable.contentType == "image/jpg")
        extension = ".jpg";
    else
        return false;
    // The stream takes its length as an int, so larger content is refused before the cast.
    if (!m_context || !m_resources || renderable.content.size() > static_cast<size_t>(INT_MAX)) return false;
    const std::string spriteName = "AD_" + placement;
    try {
        io::ByteArrayInputStream in(renderable.content.data(), static_cast<int>(renderable.content.size()));
        lang::Ptr<gr::Image> image(m_context->createImage(in, placement + extension));
        if (!image) return false;
        const int width = image->getWidth();
        const int height = image->getHeight();
        // A sprite keeps its rectangle in 16 bits.
        if (width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) return false;
        lang::Ptr<game::SpriteSheet> sheet(new game::SpriteSheet(image));
        // One sprite covers the whole image. The halves round down: 321 by 50 gives 160 and 25.
        sheet->addSprite(spriteName, 0, 0, width, height, width / 2, height / 2, 0);
        m_resources->addSpriteSheet(spriteName, sheet);
    } catch (const std::exception& e) {
        // Bytes from the ad's server that do not decode: the ad is not taken.
        lang::log::write("", __FILE__, "onRenderableReady", __LINE__, lang::log::LEVEL_WARNING,
                         "The ad of %s is not an image the game can draw: %s", placement.c_str(), e.what());
        return false;
    }
    // The sheet is registered by now, so the script can draw the sprite at once. The call stands
    // outside the try, so an exception from it is not logged as a bad image.
    callback("onRenderableAdReady", placement);
    return true;
}

void QuilmAdsService::onShow(const std::string& placement) {
    callback("onShow", placement);
}

void QuilmAdsService::onHide(const std::string& placement) {
    callback("onHide", placement);
}

// Results other than these two are not passed on to the scripts.
void QuilmAdsService::onRewardResult(const std::string& placement, int32_t result, const std::string&) {
    if (result == qcs::ads::RewardListener::NOT_COMPLETED)
        callback("onRewardResultConfirmed", placement, "CANCELED");
    else if (result == qcs::ads::RewardListener::COMPLETED)
        callback("onRewardResultConfirmed", placement, "COMPLETED");
}

// Placement calls are not queued: one made before there is a manager is lost, so the scripts
// should wait for "serviceAvailable".
void QuilmAdsService::refresh(std::string placement) {
    if (m_manager) m_manager->refresh(placement);
}

void QuilmAdsService::addPlacement(std::string placement) {
    if (m_manager) m_manager->addPlacement(placement);
}

void QuilmAdsService::addPlacementWithGeometry(std::string placement, int x, int y, int width, int height) {
    if (m_manager) m_manager->addPlacementWithGeometry(placement, x, y, width, height);
}

// The second argument is this object, whose onRenderableReady makes the ad a sprite.
void QuilmAdsService::addPlacementNative(std::string placement) {
    if (m_manager) m_manager->addPlacement(placement, this);
}

bool QuilmAdsService::show(std::string placement) {
    return m_manager && m_manager->show(placement);
}

void QuilmAdsService::hide(std::string placement) {
    if (m_manager) m_manager->hide(placement);
}

void QuilmAdsService::click(std::string placement) {
    if (m_manager) m_manager->handleClick(placement);
}

// Uses the identity directly, so it works before initialize has made a manager.
void QuilmAdsService::trackConversion() {
    qcs::Identity* identity = m_configuration->getIdentity();
    if (!identity) {
        lang::log::write("", __FILE__, "trackConversion", __LINE__, lang::log::LEVEL_WARNING,
                         "No conversion to track without a cloud identity");
        return;
    }
    qcs::ads::ConversionTracker::track(lang::Ptr<qcs::Identity>(identity));
}

// Repeated calls do nothing; later sessions come from setActive.
void QuilmAdsService::startSession() {
    if (m_sessionStarted) return;
    m_sessionStarted = true;
    if (m_manager) startManagerSession();
}
