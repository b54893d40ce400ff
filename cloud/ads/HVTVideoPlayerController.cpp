/*
 * Takes one video from load to end through two state tracks: the load state, moved by the movie's
 * reports and a timeout, and the showing, moved by a short transition timer. Loading and showing
 * may overlap, and whichever of readiness and presentation comes second starts playback. A finish,
 * a skip, a failure and a closed end card all meet in handleVideoEnd, which sends the closing
 * event and then either shows the end card or stores the final report and dismisses. That report
 * reaches the delegate only after the player has left the screen and been reset, so a new load can
 * begin from it.
 */
#include "cloud/ads/HVTVideoPlayerController.h"

#include <cmath>
#include <utility>

#include "cloud/ads/AdsUtils.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/TapRecognizer.h"
#include "engine/framework/Events.h"
#include "engine/lang/event/Events.h"
#include "engine/lang/Log.h"
#include "engine/pf/WebViewScript.h"

namespace qcs::ads {

namespace {

const char* const TAG = "Ads/VideoPlayer";

void logError(const char* function, int line, const char* message) {
    lang::log::write(TAG, __FILE__, function, line, lang::log::LEVEL_ERROR, "%s", message);
}

}  // namespace

HVTVideoPlayerController::HVTVideoPlayerController(HVTVideoPlayerControllerDelegate* delegate)
    : m_delegate(delegate) {
    // The program leaving the foreground pauses the video; coming back resumes it.
    m_activeLink = lang::event::listen(framework::ACTIVATE, [alive = m_alive, this](bool active) {
        // The listener holds its own share of the flag, so it can still read it after the
        // controller is gone and return before touching this.
        if (!*alive) return;
        if (active)
            applicationDidBecomeActive();
        else
            applicationWillResignActive();
    });
}

HVTVideoPlayerController::~HVTVideoPlayerController() {
    *m_alive = false;
    // With the delegate cleared first, nothing the steps below set off can reach it.
    m_delegate = nullptr;
    m_progressTimer.cancel();
    m_loadTimeout.cancel();
    m_transitionTimer.cancel();
    if (m_movie) {
        // The observer goes before stop, so a report caused by stopping does not come back into an
        // object being destroyed.
        m_movie->setObserver(nullptr);
        m_movie->stop();
    }
    if (m_endCard) m_endCard->detach();
    if (m_overlay) {
        m_overlay->setDelegate(nullptr);
        m_overlay->removeFromSuperview();
    }
    if (m_movieView) m_movieView->removeFromSuperview();
    if (m_spinnerView) m_spinnerView->removeFromSuperview();
}

// Keeps the stacking order picture, spinner, overlay. A view just added lies on top, so when a
// lower one has to be added, those above it are taken out and added again after it. With only the
// overlay in the window, for example, it comes out, then picture, spinner and overlay go in.
void HVTVideoPlayerController::placeOverlay(bool onScreen) {
    if (!onScreen) {
        if (m_movieView) m_movieView->removeFromSuperview();
        if (m_spinnerView) m_spinnerView->removeFromSuperview();
        if (m_overlay) m_overlay->removeFromSuperview();
        return;
    }
    // The key window is what the host draws over the game: the movie's
    // picture and the overlay over it lie there while the player is on
    // screen, as large as the window.
    std::shared_ptr<ui::Window> window = ui::KeyWindow::get();
    // Without a key window nothing is placed, but the showing goes on: its timers and events do
    // not depend on the views.
    if (!window) return;
    if (!m_movieView) m_movieView = std::make_shared<ui::MovieView>();
    if (!m_spinnerView) {
        m_spinnerView = std::make_shared<ActivitySpinner>(4);
        m_spinnerView->setName("ads_video_spinner");
        // At the first showing viewWillAppear switches the spinner on before this view exists, so
        // m_spinner has remembered the request until now.
        if (m_spinner) m_spinnerView->startAnimating();
    }
    // The view is kept across showings while each load makes a new movie, so it is pointed at the
    // current one at every placement.
    m_movieView->setMovie(m_movie.get());
    if (m_movieView->superview() != window.get()) {
        m_movieView->removeFromSuperview();
        window->addSubview(m_movieView);
        // The picture lies under the spinner and the overlay.
        if (m_spinnerView->superview() == window.get()) m_spinnerView->removeFromSuperview();
        if (m_overlay && m_overlay->superview() == window.get()) m_overlay->removeFromSuperview();
    }
    m_movieView->setHidden(m_viewHidden);
    if (m_spinnerView->superview() != window.get()) {
        m_spinnerView->removeFromSuperview();
        window->addSubview(m_spinnerView);
        if (m_overlay && m_overlay->superview() == window.get()) m_overlay->removeFromSuperview();
    }
    if (m_overlay) {
        if (m_overlay->superview() != window.get()) {
            m_overlay->removeFromSuperview();
            window->addSubview(m_overlay);
        }
        m_overlay->setHidden(m_viewHidden);
    }
    setScreenSize(window->frame().width, window->frame().height);
}

// Without a delegate the event is dropped and playback goes on the same; the web ad's own video
// player runs that way.
void HVTVideoPlayerController::track(const char* event) {
    if (m_delegate) m_delegate->onVideoTrackEvent(event);
}

void HVTVideoPlayerController::setScreenSize(float width, float height) {
    m_width = width;
    m_height = height;
    if (m_overlay) m_overlay->setFrame({0, 0, m_width, m_height});
    if (m_movieView) m_movieView->setFrame({0, 0, m_width, m_height});
    if (m_spinnerView) {
        const float side = ActivitySpinner::LARGE_SIZE;
        // Rounding down keeps the indicator on whole points: if 923 points are left beside it,
        // half is 461.5 and it starts at 461.
        m_spinnerView->setFrame({std::floor((m_width - side) / 2), std::floor((m_height - side) / 2), side, side});
    }
}

void HVTVideoPlayerController::setSpinner(bool running) {
    m_spinner = running;
    if (!m_spinnerView) return;
    if (running)
        m_spinnerView->startAnimating();
    else
        m_spinnerView->stopAnimating();
}

void HVTVideoPlayerController::setMode(int mode, const std::string& properties) {
    if (mode == MODE_OVERLAY) {
        if (!m_overlay) {
            m_overlay = std::make_shared<AdsVideoOverlay>();
            m_overlay->setDelegate(this);
            m_overlay->setFrame({0, 0, m_width, m_height});
            // A tap on the video itself, not on one of the overlay's controls.
            auto tap = std::make_shared<ui::TapRecognizer>([alive = m_alive, this](ui::TapRecognizer&) {
                // The overlay is shared and may outlive the controller together with this
                // recognizer, hence the check before the call.
                if (*alive) handleTap();
            });
            AdsVideoOverlay* overlay = m_overlay.get();
            tap->shouldReceiveTouch = [overlay](const ui::Touch& touch) { return touch.view == overlay; };
            tap->cancelsTouchesInView = false;
            m_overlay->addGestureRecognizer(tap);
        }
        // Runs for an existing overlay too, so a second call with the same mode replaces the
        // properties without building another overlay.
        m_overlay->setProperties(properties);
        // The ad is set up ahead of its showing (a view's load): its fonts open now, not in the
        // frame the video first shows.
        m_overlay->prepareFonts();
    } else if (m_overlay) {
        // The window may still hold a share of the overlay, so its pointer back to the controller
        // is cleared before it is let go.
        m_overlay->setDelegate(nullptr);
        m_overlay->removeFromSuperview();
        m_overlay.reset();
    }
}

bool HVTVideoPlayerController::load(const std::string& urlOrPath) {
    // A movie that is loading or ready is not replaced. After a showing fullyStop returns the
    // state to LOAD_NONE, which opens the way for the next load.
    if (m_loadState != LOAD_NONE && m_loadState != LOAD_FAILED) return false;
    const std::optional<std::string> url = AdsUtils::stringToURL(urlOrPath);
    if (!url) {
        logError("load", __LINE__, "Failed to create an NSURL for the given resource");
        return false;
    }
    // The load timeout needs the loop; without one a video that never reports would stay in
    // LOAD_LOADING for good.
    if (!m_loadTimeout.hasLoop()) {
        logError("load", __LINE__, "No main loop to play the video on");
        return false;
    }
    // A failed load leaves its movie here. It is silenced and stopped before the new one takes its
    // place.
    if (m_movie) {
        m_movie->setObserver(nullptr);
        m_movie->stop();
    }
    // Set before the movie exists, because its reports are judged by this state and may come as
    // early as prepareToPlay.
    m_loadState = LOAD_LOADING;
    // A local file such as "/ads/a.mp4" is passed both as an address and as a plain path; for a
    // web address the path is empty.
    m_movie = pf::MovieBackend::create(*url, urlOrPath[0] == '/' ? urlOrPath : std::string());
    m_movie->setObserver(this);
    if (m_movieView) m_movieView->setMovie(m_movie.get());
    m_movie->setControlStyle(pf::MovieBackend::CONTROL_STYLE_NONE);
    // May already report readiness or failure. The state has then left LOAD_LOADING and the
    // timeout below is not started.
    m_movie->prepareToPlay();
    // The item must be ready in time; a later report cancels this.
    if (m_loadState == LOAD_LOADING) m_loadTimeout.start(LOAD_TIMEOUT_SECONDS, [this] { loadingFailed(); });
    return true;
}

void HVTVideoPlayerController::cancelLoadTimeout() {
    m_loadTimeout.cancel();
}

void HVTVideoPlayerController::movieLoadStateChanged(pf::MovieBackend* movie) {
    // A late report from a movie that has been replaced or released must not change the state of
    // the current one.
    if (movie != m_movie.get()) return;
    cancelLoadTimeout();
    const int state = movie->getLoadState();
    if (m_loadState == LOAD_LOADING && (state & pf::MovieBackend::LOAD_STATE_PLAYABLE)) {
        itemReady();
        return;
    }
    // A stall while playing: the viewer may leave at once.
    if (m_playing && (state & pf::MovieBackend::LOAD_STATE_STALLED) && m_overlay) m_overlay->enableSkipButton();
}

void HVTVideoPlayerController::moviePlaybackStateChanged(pf::MovieBackend* movie) {
    if (movie != m_movie.get()) return;
    cancelLoadTimeout();
    // m_playing says what the controller wants, not what the movie does. A movie that has stopped
    // although it should play lets the viewer leave.
    if (m_playing && movie->getPlaybackState() != pf::MovieBackend::PLAYBACK_PLAYING && m_overlay)
        m_overlay->enableSkipButton();
}

void HVTVideoPlayerController::moviePlaybackDidFinish(pf::MovieBackend* movie, int reason,
                                                      const pf::MovieBackend::Error*) {
    if (movie != m_movie.get()) return;
    cancelLoadTimeout();
    // A finish before readiness means the item could not be opened, so it takes the path of a
    // failed load, without playback events.
    if (m_loadState == LOAD_LOADING) {
        logError("moviePlaybackDidFinish", __LINE__, "AVPlayerItem failed");
        loadingFailed();
        return;
    }
    if (m_loadState != LOAD_READY) return;
    const bool error = reason == pf::MovieBackend::FINISH_PLAYBACK_ERROR;
    if (error) logError("moviePlaybackDidFinish", __LINE__, "video failed to play to end");
    // Progress is otherwise checked once a second; this last check sends the quartiles passed
    // since the previous one before the closing event goes out.
    doUpdate();
    if (m_inTransition) {
        m_shouldDismissWhenVisible = true;
        return;
    }
    handleVideoEnd(error, false, percentCompleted());
}

// A video ready before its showing just waits in LOAD_READY until present starts it; one already
// presented starts here.
void HVTVideoPlayerController::itemReady() {
    m_loadState = LOAD_READY;
    if (m_presented) startPlaying();
}

void HVTVideoPlayerController::loadingFailed() {
    cancelLoadTimeout();
    m_loadState = LOAD_FAILED;
    // Before a showing the failure is only remembered, and present then refuses. During the
    // appearance it waits for viewDidAppear; after it, the showing ends at once as an error at 0
    // percent.
    if (!m_presented) return;
    if (m_inTransition)
        m_shouldDismissWhenVisible = true;
    else
        handleVideoEnd(true, false, 0);
}

void HVTVideoPlayerController::present() {
    if (m_presented || m_inTransition) return;
    if (m_loadState == LOAD_NONE || m_loadState == LOAD_FAILED) {
        logError("present", __LINE__, "Show without load");
        return;
    }
    // Clears what the last showing left behind. Without the reset of m_completedEmitted, a second
    // showing would send no "complete" or "Error".
    m_viewHidden = false;
    m_endCardIsVisible = false;
    m_shouldDismissWhenVisible = false;
    m_completedEmitted = false;
    m_presented = true;
    if (m_loadState == LOAD_READY) startPlaying();
    m_viewOnScreen = true;
    viewWillAppear();
    m_transitionTimer.start(TRANSITION_SECONDS, [this] { viewDidAppear(); });
}

void HVTVideoPlayerController::viewWillAppear() {
    m_inTransition = true;
    if (m_loadState != LOAD_READY && !m_shouldDismissWhenVisible) setSpinner(true);
    if (m_overlay) m_overlay->setFrame({0, 0, m_width, m_height});
    placeOverlay(true);
}

void HVTVideoPlayerController::viewDidAppear() {
    m_inTransition = false;
    if (m_shouldDismissWhenVisible) {
        m_shouldDismissWhenVisible = false;
        if (m_endCardIsVisible)
            handleVideoEnd(false, false, 100.0f);
        else
            handleVideoEnd(m_loadState == LOAD_FAILED, false, percentCompleted());
    } else if (m_loadState == LOAD_READY) {
        // A pending progress timer means startPlaying has already run, from present or itemReady.
        // Only the movie is set going again, so "Impression" and "start" are not sent twice.
        if (m_progressTimer.isPending()) {
            m_playing = true;
            m_movie->play();
        } else {
            startPlaying();
        }
    }
}

void HVTVideoPlayerController::startPlaying() {
    // The progress timer doubles as the mark of a started playback; fullyStop cancels it, which
    // lets the next showing start afresh.
    if (m_progressTimer.isPending() || !m_movie) return;
    setSpinner(false);
    m_playing = true;
    m_movie->play();
    if (m_overlay) m_overlay->onStart(m_movie->getDuration());
    doUpdate();
    m_progressTimer.startRepeating(PROGRESS_SECONDS, [this] { doUpdate(); });
    std::shared_ptr<bool> alive = m_alive;
    track("Impression");
    if (*alive) track("start");
}

float HVTVideoPlayerController::percentCompleted() const {
    if (!m_movie) return 0;
    const double d = m_movie->getDuration();
    // Written as a negation so that a duration that is not a number also gives 0. A position of 12
    // s in a 48 s video gives 25.
    if (!(d > 0)) return 0;
    return static_cast<float>(m_movie->getCurrentPlaybackTime() / d * 100.0);
}

void HVTVideoPlayerController::doUpdate() {
    if (!m_movie) return;
    const double t = m_movie->getCurrentPlaybackTime();
    const double d = m_movie->getDuration();
    if (d > 0) {
        static const char* const QUARTILES[] = {"firstQuartile", "midpoint", "thirdQuartile"};
        const float p = static_cast<float>(t / d * 100.0);
        // Held locally because the delegate may destroy the controller within track. If the first
        // check finds 80 percent, the loop sends all three quartiles; the index moves on before
        // each call, so a nested check does not repeat one.
        std::shared_ptr<bool> alive = m_alive;
        // Every band passed since the last check, in order.
        while (*alive && m_quartile < 3 && p >= 25.0f * static_cast<float>(m_quartile + 1)) track(QUARTILES[m_quartile++]);
        if (!*alive) return;
    }
    if (m_overlay) m_overlay->onUpdate(t, d);
}

void HVTVideoPlayerController::handleVideoEnd(bool error, bool skipPressed, float percent) {
    std::shared_ptr<bool> alive = m_alive;
    // A showing with an end card comes here twice, after the video and after the card closes, but
    // sends one closing event. An end below the threshold without an error sends none here.
    if (!m_completedEmitted) {
        m_completedEmitted = true;
        if (error)
            track("Error");
        else if (percent >= COMPLETION_THRESHOLD)
            track("complete");
        if (!*alive) return;
    }
    // A skip goes past the end card. presentEndCard clears m_showEndCard, so the second pass,
    // after the card closes, goes on to the dismissal.
    if (!skipPressed && m_showEndCard && percent >= COMPLETION_THRESHOLD) {
        presentEndCard();
        return;
    }
    // The outcome is captured now because fullyStop releases the movie before the report runs, and
    // the percentage could no longer be read.
    m_onVideoEndedCallback = [this, error, percent] {
        if (m_delegate) m_delegate->onVideoEnded(error, percent);
    };
    dismiss();
}

void HVTVideoPlayerController::dismiss() {
    if (!m_presented) return;
    // m_presented is still set, so this transition is the appearance. viewDidAppear finds the flag
    // and ends the showing then.
    if (m_inTransition) {
        m_shouldDismissWhenVisible = true;
        return;
    }
    m_presented = false;
    viewWillDisappear();
    m_transitionTimer.start(TRANSITION_SECONDS, [this] { viewDidDisappear(); });
}

void HVTVideoPlayerController::viewWillDisappear() {
    m_inTransition = true;
    if (m_loadState == LOAD_READY && m_playing && m_movie) m_movie->pause();
}

void HVTVideoPlayerController::viewDidDisappear() {
    m_inTransition = false;
    m_viewOnScreen = false;
    placeOverlay(false);
    if (m_overlay) m_overlay->onHidden();
    if (!m_presented) fullyStop();
    setSpinner(false);
    // Last: the delegate may show the ad again from here.
    std::function<void()> ended = std::move(m_onVideoEndedCallback);
    // The report has been moved to a local first, so a showing begun inside it can store its own.
    m_onVideoEndedCallback = nullptr;
    if (ended) ended();
}

// Returns the player to its state before load. The end card goes too, so the next showing needs
// both loaded again.
void HVTVideoPlayerController::fullyStop() {
    m_playing = false;
    if (m_overlay) m_overlay->onEnd();
    m_progressTimer.cancel();
    cancelLoadTimeout();
    if (m_movie) {
        m_movie->setObserver(nullptr);
        m_movie->stop();
        m_movie = nullptr;
    }
    m_loadState = LOAD_NONE;
    m_quartile = 0;
    destroyEndCard();
}

void HVTVideoPlayerController::onSkipped() {
    std::shared_ptr<bool> alive = m_alive;
    track("skip");
    // A skip at 97 percent sends "skip" and then "complete", since it is past the threshold, but
    // shows no end card.
    if (*alive) handleVideoEnd(false, true, percentCompleted());
}

void HVTVideoPlayerController::onLinkTapped() {
    if (m_delegate) m_delegate->onCustomControlClicked("link", percentCompleted());
}

void HVTVideoPlayerController::handleTap() {
    if (m_overlay) m_overlay->onTap(m_playing);
}

void HVTVideoPlayerController::applicationWillResignActive() {
    // Cleared before the pause, so the movie's report of it is not taken for a stall that would
    // enable the skip button.
    m_playing = false;
    if (m_movie) m_movie->pause();
    if (m_overlay) m_overlay->onHidden();
}

void HVTVideoPlayerController::applicationDidBecomeActive() {
    // A video loaded ahead but not on screen stays silent when the program comes back.
    if (m_loadState == LOAD_READY && m_viewOnScreen && m_movie) {
        m_playing = true;
        m_movie->play();
    }
}

void HVTVideoPlayerController::loadEndCard(const std::string& content, const std::string& standard) {
    // This also clears m_showEndCard, which stays false until the new card reports success. A card
    // still loading when the video ends is therefore not shown.
    destroyEndCard();
    m_endCard = VideoEndCard::create(this);
    m_endCard->load(content, standard);
}

void HVTVideoPlayerController::destroyEndCard() {
    if (m_endCard) {
        m_endCard->detach();
        m_endCard.reset();
    }
    m_showEndCard = false;
    m_endCardIsVisible = false;
}

void HVTVideoPlayerController::presentEndCard() {
    if (!m_showEndCard || !m_endCard) return;
    m_endCard->present();
    m_viewHidden = true;
    if (m_overlay) m_overlay->setHidden(true);
    if (m_movieView) m_movieView->setHidden(true);
    // Marks the showing as waiting for its end. onEndCardClosed consumes the mark, or
    // viewDidAppear does when a transition is running.
    m_shouldDismissWhenVisible = true;
    m_endCardIsVisible = true;
    m_showEndCard = false;
}

void HVTVideoPlayerController::onEndCardLoaded(bool success) {
    m_showEndCard = success;
    if (m_delegate) m_delegate->onEndCardReady(success);
}

void HVTVideoPlayerController::onEndCardLinkClicked(const std::string& url) {
    std::string decoded;
    // An address that does not decode, or decodes to nothing, is dropped without a report.
    if (!pf::WebViewScript::percentDecode(url, decoded) || decoded.empty()) return;
    if (m_delegate) m_delegate->onEndCardClick(decoded);
}

void HVTVideoPlayerController::onEndCardTrackEvent(const std::string& type, const std::string& id) {
    if (m_delegate) m_delegate->onEndCardTrackEvent(type, id);
}

void HVTVideoPlayerController::onEndCardClosed() {
    if (!m_endCardIsVisible) return;
    m_viewHidden = false;
    if (m_overlay) m_overlay->setHidden(false);
    if (m_movieView) m_movieView->setHidden(false);
    if (!m_inTransition && m_shouldDismissWhenVisible) {
        m_shouldDismissWhenVisible = false;
        // The card appears only after a completed video, so 100 is passed. The closing event was
        // already sent, and this call goes straight to the dismissal.
        handleVideoEnd(false, false, 100.0f);
    }
}

}  // namespace qcs::ads
