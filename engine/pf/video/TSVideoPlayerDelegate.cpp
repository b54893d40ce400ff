/*
 * Runs one movie at a time for an observer and keeps the state of the view around it.
 * playMovieAtURL creates the movie, listens to it and arms a load timeout; a playthrough report
 * then starts it in checkLoadState, and a poll announces the position while it plays. An end, a
 * failure or a second timeout tears the movie down before the observer is told, because the
 * observer may start the next movie from inside that call. Methods that call out hold a reference
 * to the delegate, which such a call could otherwise destroy.
 */
#include "engine/pf/video/TSVideoPlayerDelegate.h"

#include <algorithm>
#include <cmath>

#include "engine/framework/Events.h"
#include "engine/framework/linux/GLView.h"
#include "engine/framework/linux/Host.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/io/AppFolders.h"
#include "engine/io/FileSystem.h"
#include "engine/lang/Exception.h"
#include "engine/lang/Format.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/Events.h"
#include "engine/pf/VideoPlayerImplBase.h"
#include "engine/pf/VideoPlayerListener.h"
#include "engine/pf/WebViewScript.h"

namespace pf {

namespace {

const char* const TAG = "VideoPlayer";

framework::MainLoop& loop() {
    framework::MainLoop* l = framework::MainLoop::getCurrent();
    if (l == nullptr) throw lang::Exception(lang::Format("The video player needs the host's main loop"));
    return *l;
}

// Never 0: a timer due at once would run in the turn that made it, so a
// chain of them would never give the turn back.
uint64_t micros(double seconds) {
    return std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(seconds * 1e6)));
}

// Bare pointers, no ownership: the constructor adds the delegate and the destructor removes it.
std::vector<TSVideoPlayerDelegate*>& live() {
    static std::vector<TSVideoPlayerDelegate*> all;
    return all;
}

}  // namespace

const std::vector<TSVideoPlayerDelegate*>& TSVideoPlayerDelegate::liveDelegates() {
    return live();
}

TSVideoPlayerView::Frame TSVideoPlayerDelegate::screenBounds() {
    TSVideoPlayerView::Frame f;
    f.width = 480;
    f.height = 320;
    framework::Host* host = framework::Host::getCurrent();
    // Without a host, a view or a backing width yet, the size stays 480 x 320. Otherwise pixels
    // are divided by the content scale: 960 x 640 at scale 2 gives 480 x 320, and a scale that is
    // not positive counts as 1.
    if (host != nullptr && host->getView() != nullptr && host->getView()->getBackingWidth() > 0) {
        float scale = host->getView()->getContentScale();
        if (!(scale > 0)) scale = 1;
        f.width = static_cast<float>(host->getView()->getBackingWidth()) / scale;
        f.height = static_cast<float>(host->getView()->getBackingHeight()) / scale;
    }
    return f;
}

bool TSVideoPlayerDelegate::bundlePathOfFileURL(const std::string& url, std::string& path) {
    if (url.compare(0, 5, "file:") != 0) return false;
    std::string rest = url.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        rest = rest.substr(2);
        // An empty authority or localhost; the path follows.
        if (rest.compare(0, 9, "localhost") == 0) rest = rest.substr(9);
        if (!rest.empty() && rest[0] != '/') return false;
    }
    // Decoding comes before the path check, so that the check sees the very path that will be
    // opened.
    if (!WebViewScript::percentDecode(rest, path)) return false;
    try {
        io::checkRelativePath(path);
    } catch (const std::exception&) {
        return false;
    }
    return !path.empty() && path != "/";
}

TSVideoPlayerDelegate::TSVideoPlayerDelegate(VideoPlayerImplBase* observer) : m_observer(observer) {
    loop();  // fails now, not at the first timer
    live().push_back(this);
    m_underView.frame = screenBounds();
    m_underView.spinnerCenterX = m_underView.frame.x + m_underView.frame.width / 2;
    m_underView.spinnerCenterY = m_underView.frame.y + m_underView.frame.height / 2;
    // Ten units in from the right and the top: at a width of 480 the button spans 406 to 470.
    m_underView.closeButtonFrame = {m_underView.frame.width - 74, 10, 64, 64};
    if (observer != nullptr && !observer->getCloseButtonImage().empty()) {
        m_underView.closeButtonImage = observer->getCloseButtonImage();
        m_underView.closeButtonPressedImage = observer->getCloseButtonPressedImage();
    } else {
        m_underView.closeButtonTitle = "x";
        m_underView.closeButtonFontSize = 32;
    }
    m_underViewHidden = true;
}

TSVideoPlayerDelegate::~TSVideoPlayerDelegate() {
    // Timer callbacks and the activation listener hold a bare this, so they have to be gone before
    // the object is. Overlays can be referenced elsewhere, which is why their timers are stopped
    // here too.
    std::erase(live(), this);
    stopPlayerTimers();
    stopObserving();
    deallocPlayer();
    for (auto& layer : m_extraLayers) layer->cancelTimer();
    for (auto& button : m_extraButtons) button->cancelTimer();
    cancelTasks();
}

void TSVideoPlayerDelegate::cancelTasks() {
    if (m_hideTask) loop().cancelTimer(m_hideTask);
    if (m_missingTask) loop().cancelTimer(m_missingTask);
    m_hideTask = m_missingTask = 0;
}

void TSVideoPlayerDelegate::addExtraButtonWithIdentifier(const std::string& id, const std::string& image,
                                                        int position) {
    lang::Ptr<ExtraButton> button(new ExtraButton(id, image, position));
    TSVideoPlayerView::Frame f = button->getFrame();
    const TSVideoPlayerView::Frame& u = m_underView.frame;
    // Centred vertically: a button 64 high in a view of 320 sits at 128. Position 0 is left, 1 is
    // centre and any other value is right. The button joins the movie view when showExtraButtons
    // next runs.
    f.y = (u.height - f.height) * 0.5f;
    if (position == 0) {
        f.x = OVERLAY_MARGIN;
    } else if (position == 1) {
        f.x = (u.width - f.width) * 0.5f;
    } else {
        f.x = u.width - f.width - OVERLAY_MARGIN;
    }
    button->setFrame(f);
    m_extraButtons.push_back(button);
}

void TSVideoPlayerDelegate::addExtraLayer(const std::string& image, const std::string&, int position,
                                          float seconds) {
    lang::Ptr<ExtraLayer> layer(new ExtraLayer(image, position, seconds));
    TSVideoPlayerView::Frame f = layer->getFrame();
    const TSVideoPlayerView::Frame& u = m_underView.frame;
    // The position is split into a column here and a row below. 0, 3 and 6 go left, 1, 4 and 7 to
    // the centre, and other values right.
    switch (position) {
        case 0:
        case 3:
        case 6:
            f.x = OVERLAY_MARGIN;
            break;
        case 1:
        case 4:
        case 7:
            f.x = (u.width - f.width) * 0.5f;
            break;
        default:
            f.x = u.width - f.width - OVERLAY_MARGIN;
    }
    // 3 to 5 share the row at LAYER_ROW_Y and 6 to 8 sit on the bottom edge; 0 to 2 and values out
    // of range are centred vertically. Position 7 is thus bottom centre.
    switch (position) {
        case 3:
        case 4:
        case 5:
            f.y = LAYER_ROW_Y;
            break;
        case 6:
        case 7:
        case 8:
            f.y = u.height - f.height;
            break;
        default:
            f.y = (u.height - f.height) * 0.5f;
    }
    layer->setFrame(f);
    m_extraLayers.push_back(layer);
}

void TSVideoPlayerDelegate::clearExtraLayers() {
    // A layer still referenced elsewhere would otherwise keep its timer after leaving the list.
    for (auto& layer : m_extraLayers) layer->cancelTimer();
    m_extraLayers.clear();
}

void TSVideoPlayerDelegate::playMovieAtURL(const std::string& url, VideoPlayerImplBase* observer, bool userControl,
                                           float startPos) {
    lang::Ptr<TSVideoPlayerDelegate> keep(this);
    // The request is stored first, since the load retry and a return to the foreground play it
    // again from these fields. Those callers pass m_path itself as url, so this can be a
    // self-assignment.
    m_path = url;
    m_startPositionSeconds = startPos;
    m_enableUserControl = userControl;
    m_observer = observer;
    m_underView.spinnerCenterX = m_underView.frame.x + m_underView.frame.width / 2;
    m_underView.spinnerCenterY = m_underView.frame.y + m_underView.frame.height / 2;
    m_underView.spinnerAnimating = true;
    // The old movie goes before the new address is looked at, so a missing file also ends what was
    // playing.
    deallocPlayer();
    if (m_missingTask) {
        loop().cancelTimer(m_missingTask);
        m_missingTask = 0;
    }

    std::string filePath;
    // Only "file:" addresses are resolved against the bundle; others reach the backend with an
    // empty file path.
    if (url.compare(0, 5, "file:") == 0) {
        std::string relative;
        if (bundlePathOfFileURL(url, relative)) filePath = io::rootPath(io::getBundleRoot(), relative);
        if (filePath.empty() || !io::isFile(filePath)) {
            lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                             "No such video in the bundle: %.300s", url.c_str());
            reportMissingFile();
            return;
        }
    }
    m_player = MovieBackend::create(url, filePath);
    m_player->setCurrentPlaybackTime(startPos);
    // Needed besides the current time: the simulated movie sets its position from the initial time
    // when loading ends, overwriting the one set above.
    m_player->setInitialPlaybackTime(startPos);
    m_playingStartedCallbackCalled = false;
    m_player->setControlStyle(userControl ? MovieBackend::CONTROL_STYLE_FULLSCREEN : MovieBackend::CONTROL_STYLE_NONE);
    m_player->setFullscreen(true);
    m_player->prepareToPlay();
    // Reports made inside prepareToPlay itself would be missed here. The simulated movie makes its
    // first one from a timer, by which time the observer is set.
    startObserving();
    m_underView.statusBarStyle = 1;
    m_underView.statusBarHidden = true;
    stopLoadTimeout();
    // The first load gets LOAD_TIMEOUT_SECONDS; the repeat made by checkLoadStateTimeout, which
    // has raised the count to 1, gets the retry time.
    const double timeout = m_playbackRetries <= 0 ? LOAD_TIMEOUT_SECONDS : RETRY_LOAD_TIMEOUT_SECONDS;
    m_checkLoadingStatusTimeout = loop().addTimer(micros(timeout), [this] { checkLoadStateTimeout(); });
}

void TSVideoPlayerDelegate::reportMissingFile() {
    if (m_observer == nullptr) return;
    // A list of missing files would otherwise recurse once per item (for
    // ever with loop set): the ones after the first wait a turn each.
    if (m_reportingMissing > 0) {
        // At least a microsecond: a timer due now would run in this same turn.
        m_missingTask = loop().addTimer(1, [this] {
            m_missingTask = 0;
            reportMissingFile();
        });
        return;
    }
    // The first missing file is announced directly. If the observer answers by playing another
    // missing one, that call arrives here with the count at 1 and is put off to a timer, which
    // finds the count back at 0.
    lang::Ptr<TSVideoPlayerDelegate> keep(this);
    // Lowers the count on every way out, an exception from the observer included.
    struct Depth {
        int& n;
        explicit Depth(int& c) : n(c) { ++n; }
        ~Depth() { --n; }
    } depth(m_reportingMissing);
    m_observer->announceEnd(VideoPlayerListener::END_PLAYBACK_ERROR, 0, 0);
}

void TSVideoPlayerDelegate::startObserving() {
    if (!m_player) return;
    m_player->setObserver(this);
    m_observing = true;
    // The listener is tied to m_activeLink; stopObserving clears the link together with the
    // movie's observer.
    m_activeLink = lang::event::listen(framework::ACTIVATE, [this](bool active) {
        if (active) applicationDidBecomeActive();
    });
}

void TSVideoPlayerDelegate::stopObserving() {
    if (m_player) m_player->setObserver(nullptr);
    m_observing = false;
    m_activeLink = nullptr;
}

void TSVideoPlayerDelegate::stopLoadTimeout() {
    if (m_checkLoadingStatusTimeout) loop().cancelTimer(m_checkLoadingStatusTimeout);
    m_checkLoadingStatusTimeout = 0;
}

void TSVideoPlayerDelegate::stopCuePointTimer() {
    if (m_cuePointTimer) loop().cancelTimer(m_cuePointTimer);
    m_cuePointTimer = 0;
}

void TSVideoPlayerDelegate::stopPlayerTimers() {
    stopCuePointTimer();
    stopLoadTimeout();
}

void TSVideoPlayerDelegate::deallocPlayer() {
    if (!m_player) return;
    // Moved out first, so that code reached from the teardown finds m_player empty, and late
    // reports fail the handlers' comparison with the current movie.
    lang::Ptr<MovieBackend> movie = std::move(m_player);
    // Nothing of a movie on its way out reaches us.
    movie->setObserver(nullptr);
    movie->setInitialPlaybackTime(-1);
    // Stopping can report a state change, hence the observer is cleared before it.
    movie->stop();
    stopCuePointTimer();
    m_underView.movieViewInUnderlay = false;
    // Taps are ignored until checkLoadState has started another movie.
    m_gesturesInstalled = false;
    for (auto& layer : m_extraLayers) layer->setInMovieView(false);
    for (auto& button : m_extraButtons) button->setInMovieView(false);
}

void TSVideoPlayerDelegate::dropMovie(float& position, float& duration) {
    if (!m_player) return;
    // Read before the teardown, after which there is no movie to ask. Without a movie the
    // arguments keep the caller's values.
    position = static_cast<float>(m_player->getCurrentPlaybackTime());
    duration = static_cast<float>(m_player->getDuration());
    m_player->pause();
    deallocPlayer();
}

void TSVideoPlayerDelegate::movieLoadStateChanged(MovieBackend* movie) {
    // A report from a movie that has been replaced is ignored.
    if (movie == m_player.get()) checkLoadState();
}

void TSVideoPlayerDelegate::checkLoadState() {
    if (!m_player) return;
    lang::Ptr<TSVideoPlayerDelegate> keep(this);
    const int state = m_player->getLoadState();
    // Playable alone starts nothing; playback waits for the playthrough bit. The same report comes
    // again after a stall, so this branch can run several times for one movie.
    if (state & MovieBackend::LOAD_STATE_PLAYTHROUGH_OK) {
        stopLoadTimeout();
        // A movie the user paused stays paused when its buffer fills again.
        if (m_player->getPlaybackState() == MovieBackend::PLAYBACK_PAUSED) return;
        m_underView.spinnerAnimating = false;
        m_underView.movieViewFrame = m_underView.frame;
        m_underView.movieViewInUnderlay = true;
        m_underViewHidden = false;
        m_underView.statusBarHidden = false;
        m_player->play();
        // play can report back into this object before it returns, so the movie is checked again.
        if (!m_player) return;
        // Applies a start position the movie did not take: with a start of 30, a movie at 0 is
        // moved to 30, while one resuming from a stall at 45 stays there.
        if (m_player->getCurrentPlaybackTime() < m_startPositionSeconds)
            m_player->setCurrentPlaybackTime(m_startPositionSeconds);
        showExtraLayers();
        m_gesturesInstalled = true;
        showExtraButtons();
        // Announced once for each movie created, however often loading recovers.
        if (!m_playingStartedCallbackCalled) {
            m_playingStartedCallbackCalled = true;
            if (m_observer != nullptr) m_observer->announceLoaded();
        }
    } else if (state & MovieBackend::LOAD_STATE_STALLED) {
        // The spinner runs until the next playthrough report, which starts playback again.
        m_underView.spinnerAnimating = true;
    }
}

void TSVideoPlayerDelegate::checkLoadStateTimeout() {
    if (m_checkLoadingStatusTimeout == 0) return;
    m_checkLoadingStatusTimeout = 0;  // fired
    lang::Ptr<TSVideoPlayerDelegate> keep(this);
    const int state = m_player ? m_player->getLoadState() : 0;
    // A movie that is only playable gets no further timeout: the timer is spent, and the
    // playthrough report will start it.
    if (state & (MovieBackend::LOAD_STATE_PLAYABLE | MovieBackend::LOAD_STATE_PLAYTHROUGH_OK)) {
        checkLoadState();
        return;
    }
    // The first timeout loads the same address again without telling the observer; the next one
    // gives up and announces END_LOAD_FAILED.
    if (m_playbackRetries <= 0) {
        ++m_playbackRetries;
        stopObserving();
        playMovieAtURL(m_path, m_observer, m_enableUserControl, m_startPositionSeconds);
        return;
    }
    stopObserving();
    float position = 0, duration = 0;
    dropMovie(position, duration);
    if (m_observer != nullptr) m_observer->announceEnd(VideoPlayerListener::END_LOAD_FAILED, position, duration);
}

void TSVideoPlayerDelegate::moviePlaybackStateChanged(MovieBackend* movie) {
    if (movie != m_player.get()) return;
    const int state = movie->getPlaybackState();
    if (state == MovieBackend::PLAYBACK_PLAYING) {
        // One poll at a time: a second playing notice replaces it.
        stopCuePointTimer();
        // The poll lives only while the movie plays: any other state cancels it, and so does
        // dropping the movie.
        m_cuePointTimer = loop().addRepeatingTimer(micros(CUE_POINT_INTERVAL_SECONDS), [this] { checkCuePoints(); });
    } else {
        stopCuePointTimer();
    }
    if (state == MovieBackend::PLAYBACK_PAUSED) {
        // Buttons stay visible during a pause; layers keep their timers and still fade.
        for (auto& button : m_extraButtons) button->cancelTimer();
    } else if (state == MovieBackend::PLAYBACK_PLAYING) {
        // Restarts what a pause cancelled; a button just shown keeps its
        // first, longer delay.
        for (auto& button : m_extraButtons)
            if (button->isInMovieView() && button->getAlpha() == 1.0f && !button->hasTimer()) button->startTimer();
    }
}

void TSVideoPlayerDelegate::checkCuePoints() {
    if (m_observer == nullptr) return;
    lang::Ptr<TSVideoPlayerDelegate> keep(this);
    // The observer may release the delegate or start another movie from this call, so nothing
    // follows it.
    m_observer->announcePlay(m_player ? static_cast<float>(m_player->getCurrentPlaybackTime()) : 0.0f);
}

void TSVideoPlayerDelegate::moviePlaybackDidFinish(MovieBackend* movie, int reason, const MovieBackend::Error* error) {
    if (movie != m_player.get()) return;
    lang::Ptr<TSVideoPlayerDelegate> keep(this);
    m_underView.spinnerAnimating = false;
    stopObserving();
    m_underView.statusBarHidden = true;
    float position = 0, duration = 0;
    // Position and duration are saved in locals, as the movie is gone by the time they are
    // announced.
    dropMovie(position, duration);
    int mapped = VideoPlayerListener::END_PLAYED_TO_END;
    if (reason == MovieBackend::FINISH_PLAYBACK_ERROR) {
        // error may point into the movie dropped above. The simulated movie holds a reference to
        // itself during the report, which keeps it valid; another backend must do likewise.
        const bool offline = error != nullptr && error->domain == MovieBackend::MEDIA_PLAYER_ERROR_DOMAIN &&
                             error->code == MovieBackend::ERROR_NOT_CONNECTED;
        mapped = offline ? VideoPlayerListener::END_LOAD_FAILED : VideoPlayerListener::END_PLAYBACK_ERROR;
    } else if (reason == MovieBackend::FINISH_USER_EXITED) {
        mapped = VideoPlayerListener::END_USER_EXITED;
    }
    if (m_observer != nullptr) m_observer->announceEnd(mapped, position, duration);
}

void TSVideoPlayerDelegate::closeButtonClicked() {
    lang::Ptr<TSVideoPlayerDelegate> keep(this);
    // Closed before the announcement, so an observer that starts a new movie in response does not
    // have it torn down.
    closePlayer();
    if (m_observer != nullptr) m_observer->announceCloseButtonPressed();
}

void TSVideoPlayerDelegate::closePlayer() {
    lang::Ptr<TSVideoPlayerDelegate> keep(this);
    stopPlayerTimers();
    // Observing ends before the movie is stopped, so closing announces no end of playback.
    stopObserving();
    m_underView.statusBarHidden = true;
    deallocPlayer();
    if (m_missingTask) {
        loop().cancelTimer(m_missingTask);
        m_missingTask = 0;
    }
    hideThePlayer();
}

void TSVideoPlayerDelegate::detach() {
    // Cleared first, so that nothing done while closing can reach the observer.
    m_observer = nullptr;
    closePlayer();
}

void TSVideoPlayerDelegate::showThePlayer() {
    if (!(m_player && m_player->getPlaybackState() == MovieBackend::PLAYBACK_PLAYING))
        m_underView.statusBarHidden = true;
    if (m_hideTask) {
        // Shown again before the hiding finished: it stays.
        loop().cancelTimer(m_hideTask);
        m_hideTask = 0;
        // Hiding shrank the frame, and the cancelled timer would have restored it.
        m_underView.frame = m_frameBeforeHide;
    }
    if (!m_underView.inWindow) {
        m_underView.inWindow = true;
        m_underView.wantsFullScreenLayout = true;
    }
    m_underView.alpha = 1;
    ++m_underView.frontCount;
    m_underViewHidden = false;
}

void TSVideoPlayerDelegate::hideThePlayer() {
    // A second hide would save the shrunken frame as the one to restore.
    if (m_underViewHidden) return;
    m_underViewHidden = true;
    m_frameBeforeHide = m_underView.frame;
    // The frame collapses to 1 x 1 at its centre, 240, 160 for a 480 x 320 view at the origin.
    // These final values are set at once; leaving the window and getting the full frame back wait
    // for the animation time.
    TSVideoPlayerView::Frame small;
    small.x = m_underView.frame.x + m_underView.frame.width / 2;
    small.y = m_underView.frame.y + m_underView.frame.height / 2;
    small.width = small.height = 1;
    m_underView.frame = small;
    m_underView.alpha = 0;
    if (m_hideTask) loop().cancelTimer(m_hideTask);
    m_hideTask = loop().addTimer(micros(HIDE_ANIMATION_SECONDS), [this] {
        m_hideTask = 0;
        m_underView.inWindow = false;
        m_underView.frame = m_frameBeforeHide;
    });
}

void TSVideoPlayerDelegate::pause() {
    // Poll and button timers are not touched here: the movie's state report adjusts them in
    // moviePlaybackStateChanged.
    if (m_player) m_player->pause();
}

void TSVideoPlayerDelegate::resume() {
    if (m_player) m_player->play();
}

bool TSVideoPlayerDelegate::isPaused() const {
    return m_player && m_player->getPlaybackState() == MovieBackend::PLAYBACK_PAUSED;
}

void TSVideoPlayerDelegate::showExtraLayers() {
    for (auto& layer : m_extraLayers) {
        layer->setInMovieView(true);
        // Restarts the countdown too, so layers that had faded appear again when playback recovers
        // from a stall.
        layer->setVisibility(1.0f, true);
    }
}

void TSVideoPlayerDelegate::showExtraButtons() {
    for (auto& button : m_extraButtons) {
        button->setInMovieView(true);
        button->setVisibility(1.0f, true);
    }
}

void TSVideoPlayerDelegate::onTap() {
    if (!m_gesturesInstalled || !m_player) return;
    const bool playing = m_player->getPlaybackState() == MovieBackend::PLAYBACK_PLAYING;
    // The timer flag follows the playing state, so a tap during a pause asks for no countdown.
    for (auto& button : m_extraButtons) button->switchVisibilityWithTimer(playing, TAP_ANIMATION_SECONDS);
}

void TSVideoPlayerDelegate::onButtonPressed(const std::string& id) {
    lang::Ptr<TSVideoPlayerDelegate> keep(this);
    for (auto& button : m_extraButtons) {
        // As on screen: a view that is all but transparent takes no touch.
        if (button->getButtonId() != id || !button->isInMovieView() || button->getAlpha() < 0.01f) continue;
        if (m_observer != nullptr) m_observer->announceExtraButtonPressed(id);
        // Leaves the loop at once, as the observer may have changed the button list during the
        // call.
        return;
    }
}

void TSVideoPlayerDelegate::applicationDidBecomeActive() {
    lang::Ptr<TSVideoPlayerDelegate> keep(this);
    if (m_player) {
        // On the simulated movie this does nothing while it is loading or loaded. With no movie
        // left, the last address is played again from its start position.
        m_player->prepareToPlay();
    } else if (!m_path.empty()) {
        playMovieAtURL(m_path, m_observer, m_enableUserControl, m_startPositionSeconds);
    }
}

}  // namespace pf
