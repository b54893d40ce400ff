#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cloud/shelf/ShelfAdsManager.h"
#include "engine/lang/Object.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Events.h"

namespace gr {
class Context;
}
namespace qcs {
class Identity;
}

namespace quilmshelf {

// The cross-promotion shelf: a handle at the right edge of the screen that
// slides out a panel of the maker's other games, drawn with the game's
// renderer over its own screens. Its catalog arrives as the content of the
// ads placement "MainMenuPromo" and is kept, with the sprite sheets and
// fonts it names, in the app-data folder "DiskCache/CrossPromotion", so the
// next start shows it at once. Main thread, except the loads, which run on
// threads of their own.
class QuilmShelf : public lang::Object {
public:
    enum State : int32_t {
        STATE_NONE = 0,       // no assets yet: nothing drawn, input ignored
        STATE_APPEARING = 1,  // the handle slides in from beyond the right edge
        STATE_DRAGGING = 2,   // the panel follows the finger on the handle
        STATE_CLOSING = 3,    // the panel slides out to the closed position
        STATE_CLOSED = 4,     // only the handle (and its bubble)
        STATE_OPENING = 5,    // the panel slides in to the open position
        STATE_OPEN = 6        // pages can be scrolled and icons tapped
    };

    // Every state the shelf enters, synchronously, on the main thread.
    static inline const lang::event::Event<void(State)> STATE_CHANGED;

    // What the platform gives the shelf beyond the context and the identity.
    struct Options {
        // Whether the identity offers the ads service; none: it does not.
        std::function<bool(qcs::Identity*)> adsAvailable;
        // The shelf's own ads manager; may throw (the next update tries again).
        std::function<lang::Ptr<ShelfAdsManager>(qcs::Identity*)> createAdsManager;
        // Certificates trusted for the asset downloads instead of the system's
        // (a test server's); empty: the system's.
        std::string caFile;
        int downloadTimeoutMs = 30000;
        uint64_t maxDownloadBytes = uint64_t(16) << 20;
        // Milliseconds of the input samples; none: lang::currentTimeMillis.
        std::function<int64_t()> clock;
        // After a tap on a game: its name and whether the system took the
        // game or its store page (false: nothing opened, the game may say so).
        std::function<void(const std::string& name, bool opened)> onActivated;
    };

    class Impl;

    // The shelf of the cloud: each update while allowed and without its ads
    // manager asks the identity whether the service "ads" is offered, and
    // on yes makes the cloud ads manager for it (ShelfAdsAdapter).
    QuilmShelf(gr::Context* context, qcs::Identity* identity);
    QuilmShelf(gr::Context* context, qcs::Identity* identity, Options options);
    ~QuilmShelf() override;

    void setAllowed(bool allowed);
    void setInputCapturing(bool capturing);
    // Input capturing is on and the panel is dragged, moving or open.
    bool isCapturingInput() const;
    void update(float dt);
    void render();

    Impl* getImpl() const { return m_impl.get(); }

private:
    lang::Ptr<Impl> m_impl;
};

}  // namespace quilmshelf
