/*
 * Runs one game from command line to exit code. hostMain parses the options and builds a Host;
 * run() launches the application and turns the main loop until a flag asks it to end. Window
 * events, the check after each frame and signals set that flag rather than tearing anything down,
 * so teardown waits until the current turn has returned. The signal handler shares two atomics and
 * a semaphore with a watchdog thread, which covers a turn that does not return.
 */
#include "engine/framework/linux/Host.h"

#include <semaphore.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "engine/framework/StdoutLogger.h"
#include "engine/framework/linux/ControllerInput.h"
#include "engine/framework/linux/GLView.h"
#include "engine/framework/linux/LinuxOSInterface.h"
#include "engine/framework/linux/MainLoop.h"
#include "engine/framework/linux/RenderContextFactory.h"
#include "engine/framework/linux/ViewController.h"
#include "engine/lang/Log.h"
#include "engine/lang/event/DropQueued.h"

namespace framework {

namespace {

Host* g_host = nullptr;
// Taken and zeroed by run() after a loop turn, so a signal is logged once. A second signal before
// that overwrites the first.
std::atomic<int> g_signal{0};
// Set by a signal until the run ends: long work inside a frame asks it.
std::atomic<int> g_signalled{0};
// Usable only while a SignalWatch exists: its constructor initialises it and its destructor
// destroys it.
sem_t g_watchdogWake;

// Both numbers are stored before the post, so the watchdog finds the signal it has to report when
// it wakes.
void onSignal(int signal) {
    g_signal = signal;
    g_signalled = signal;
    sem_post(&g_watchdogWake);  // async-signal-safe
}

// SIGINT and SIGTERM end the run through the termination path. A frame that
// never returns (a script in an endless loop) would keep the loop from ever
// seeing the signal: a watchdog thread ends the process, with a message, when
// the run has not finished SIGNAL_GRACE_SECONDS after a signal.
class SignalWatch {
public:
    static constexpr int SIGNAL_GRACE_SECONDS = 10;

    SignalWatch() {
        g_signal = 0;
        g_signalled = 0;
        // The semaphore must exist before the thread waits on it and before a handler can post to
        // it, so the handlers are installed last.
        sem_init(&g_watchdogWake, 0, 0);
        m_watchdog = std::thread([this] { watch(); });
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &m_oldInt);
        sigaction(SIGTERM, &sa, &m_oldTerm);
    }
    // The order matters: the old handlers return first, so that new signals no longer post here.
    // m_finished is set before the post, so the woken thread sees it and leaves, and the join
    // comes before the semaphore it waits on is destroyed.
    ~SignalWatch() {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        m_finished = true;
        sem_post(&g_watchdogWake);
        m_watchdog.join();
        sem_destroy(&g_watchdogWake);
        g_signalled = 0;
    }

private:
    void watch() {
        // sem_wait also returns non-zero when a signal handler interrupts it, which is no wake-up,
        // so it is tried again.
        while (sem_wait(&g_watchdogWake) != 0) {
        }
        if (m_finished) return;
        timespec deadline{};
        // sem_timedwait takes an absolute time on the real-time clock. The deadline is computed
        // once, so waking early and waiting again does not extend the grace period.
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += SIGNAL_GRACE_SECONDS;
        while (!m_finished) {
            // Only the time-out leaves the loop here. A second signal merely wakes the thread,
            // which checks m_finished and waits for the same deadline.
            if (sem_timedwait(&g_watchdogWake, &deadline) != 0 && errno == ETIMEDOUT) break;
        }
        if (m_finished) return;
        std::fprintf(stderr, "Signal %d: the frame did not return within %d s; ending the process\n",
                     g_signalled.load(), SIGNAL_GRACE_SECONDS);
        std::fflush(stdout);
        // _Exit runs no destructors or atexit handlers, which could wait for the stuck main
        // thread; that is why stdout is flushed by hand first. SIGINT (2) gives 130 and SIGTERM
        // (15) gives 143.
        std::_Exit(128 + g_signalled.load());
    }

    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
    std::atomic<bool> m_finished{false};
    std::thread m_watchdog;
};

// Sizes are kept in portrait form, so callers swap width and height when this holds.
bool isLandscape(int orientation) {
    return orientation == 1 || orientation == 3;
}

}  // namespace

Host::Host(const HostOptions& options, Game game) : m_options(options), m_game(std::move(game)) {
    // The host handles signals itself; touches come as fingers only once.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Made after the hints, because SDL reads the signal hint when it initialises.
    m_loop = std::make_unique<MainLoop>();
    if (m_options.manualClockStep) m_loop->useManualClock(m_options.manualClockStep);
    m_frameLoop = std::make_unique<FrameLoop>(*m_loop);
    m_loop->addEventHandler([this](const SDL_Event& e) { handleEvent(e); });
    // Hosts nest like a stack: the destructor makes the earlier one current again, which works
    // when they are destroyed in reverse order.
    m_previous = g_host;
    g_host = this;
}

// Covers a run that ended by an exception; after a normal run terminate() returns at once. It
// comes before g_host changes, so a present during teardown still reaches this host.
Host::~Host() {
    terminate();
    if (g_host == this) g_host = m_previous;
}

Host* Host::getCurrent() {
    return g_host;
}

bool Host::isTerminationSignalled() {
    return g_signalled.load() != 0;
}

void Host::presentCallback() {
    if (g_host) g_host->present();
}

// The shorter side is the width whatever the window's shape: 1136x640 gives 640 and 1136.
void Host::getPortraitScreenSize(int& width, int& height) const {
    width = std::min(m_options.windowWidth, m_options.windowHeight);
    height = std::max(m_options.windowWidth, m_options.windowHeight);
}

bool Host::isAllowedContextOrientation(int orientation) const {
    // A desktop is no phone: every listed orientation is allowed, upside down included.
    const auto& allowed = m_config.autoOrientations;
    return std::find(allowed.begin(), allowed.end(), orientation) != allowed.end();
}

void Host::finishLaunching() {
    if (m_launched) return;
    // Set before the work, so a launch that threw is not started a second time by openURL().
    m_launched = true;
    m_allowUpdate = true;

    m_os = std::make_unique<LinuxOSInterface>(*this);
    m_options.applyRoots();

    int width = 0, height = 0;
    getPortraitScreenSize(width, height);
    m_config = App::Configuration();
    m_config.width = width;
    m_config.height = height;
    // The window's shape stands for the status bar's orientation.
    m_config.orientation = m_options.windowWidth > m_options.windowHeight ? gr::Context::ORIENTATION_LANDSCAPE_RIGHT
                                                                         : gr::Context::ORIENTATION_PORTRAIT;
    // The game may change whatever was filled in above. An orientation missing from its list is
    // then replaced by the list's first; an empty list leaves it as it is.
    if (m_game.configure) m_game.configure(m_config);
    if (!m_config.autoOrientations.empty() && !isAllowedContextOrientation(m_config.orientation))
        m_config.orientation = m_config.autoOrientations.front();

    const bool landscape = isLandscape(m_config.orientation);
    // The window takes its size from the options, turned to suit the final orientation: 1136x640
    // with a portrait configuration opens as 640x1136. The context below takes the configured size
    // instead, which the game may have changed.
    m_view = std::make_unique<GLView>(m_config.name.empty() ? "Tessel" : m_config.name, landscape ? height : width,
                                      landscape ? width : height, m_config.bits, m_config.depthbuffer,
                                      std::vector<int>(m_config.renderer.begin(), m_config.renderer.end()));
    m_viewController = std::make_unique<ViewController>(m_view.get());
    // With another renderer m_context stays null, and the game's factory is handed a null context.
    if (m_view->getSelectedRenderer() == 1)
        m_context = createRenderContext(*m_view, m_config.width, m_config.height, m_config.orientation,
                                        &Host::presentCallback);

    m_frameLoop->setContext(m_context.get());
    m_frameLoop->setFramerate(m_config.framerate);
    m_frameLoop->setTouchReset([this] {
        if (m_viewController) m_viewController->resetTouches();
    });
    m_frameLoop->setAfterFrame([this] { afterFrame(); });

    m_controllers = std::make_unique<ControllerInput>();
    m_view->show();

    if (!m_game.createApp) throw std::runtime_error("The game has no factory");
    // m_app is set before init() runs, so if init() throws, terminate() still destroys the
    // application.
    m_app = m_game.createApp(m_os.get(), m_context ? m_context->get() : nullptr);
    if (!m_app) throw std::runtime_error("The game's factory made no application");
    m_frameLoop->setApp(m_app);
    m_app->init();
}

// Does nothing before the application exists, so a window shown during launch cannot start frames;
// run() calls it again after launch. When the OS services are paused, only the flags change and
// their resume() starts the loop later.
void Host::becomeActive() {
    if (m_active || !m_app || m_terminated) return;
    m_active = true;
    m_allowUpdate = true;
    m_frameLoop->setPreviousTime(m_loop->nowMicros());
    if (!m_os->isPaused()) startUpdate();
}

// Clearing m_allowUpdate keeps a resume() made while the window is inactive from starting the
// loop.
void Host::resignActive() {
    if (!m_active) return;
    m_active = false;
    m_allowUpdate = false;
    if (!m_os->isPaused()) stopUpdate();
}

void Host::startUpdate() {
    m_frameLoop->start();
}

void Host::stopUpdate() {
    m_frameLoop->stop();
}

// m_terminated is set first, so a nested or later call, such as the destructor's, returns at once.
void Host::terminate() {
    if (m_terminated) return;
    m_terminated = true;
    m_terminationRequested = true;
    m_allowUpdate = false;
    m_active = false;
    if (m_os && !m_os->isPaused()) stopUpdate();
    // Read now, because the application is destroyed below.
    if (m_app && m_app->isExitRequested()) m_exitCode = m_app->getExitCode();
    m_config = App::Configuration();

    if (m_app) {
        m_frameLoop->setApp(nullptr);
        // No frame runs again, so no queued call will: what they hold goes
        // now, while the application, its services and the GL context its
        // objects were made in all still exist.
        lang::event::dropQueued();
        // The registered instance goes through App's own destroy function; an application that
        // never became the instance is deleted directly.
        if (App::getInstance() == m_app) {
            App::destroyInstance();
        } else {
            delete m_app;
        }
        m_app = nullptr;
        // What the application's teardown queued (workers finishing, posts
        // from destructors) goes before the context does.
        lang::event::dropQueued();
        m_frameLoop->setContext(nullptr);
        m_context.reset();
    }
    m_os.reset();
    m_controllers.reset();
    // The view controller was built with a plain pointer to the view, so it goes first.
    m_viewController.reset();
    m_view.reset();
}

void Host::openURL(const std::string& url, const std::string& sourceApplication) {
    if (!m_app) finishLaunching();
    if (!m_app) return;  // a launch that failed earlier
    // The source is passed first, so the application knows it when the URL arrives.
    m_app->openURLSource(sourceApplication);
    m_app->openURL(url);
}

void Host::present() {
    if (!m_view) return;
    // m_framesRun counts finished frames, as afterFrame() raises it later: with --frames 3 the
    // third frame still sees 2, and 2 + 1 matches. Presents made outside an update do not count as
    // the last frame.
    const bool lastFrame = m_options.frames > 0 && m_framesRun + 1 == m_options.frames &&
                           m_frameLoop->isInsideUpdate();
    // Read before presenting, since a buffer swap may leave the back buffer's contents undefined.
    if (lastFrame && !m_options.screenshot.empty() && !m_screenshotTaken) takeScreenshot();
    m_view->present();
}

void Host::takeScreenshot() {
    // Set before the attempt, so a failed capture is neither retried by afterFrame() nor reported
    // again by run().
    m_screenshotTaken = true;
    try {
        m_view->capture(m_options.screenshot);
    } catch (const std::exception& e) {
        m_screenshotFailed = true;
        lang::log::write("Host", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "The screenshot %s could not be written: %s", m_options.screenshot.c_str(), e.what());
    }
}

void Host::afterFrame() {
    ++m_framesRun;
    // The default of -1 means no limit. Zero is handled in run(), because this code first runs
    // after a frame.
    if (m_options.frames >= 0 && m_framesRun >= m_options.frames) {
        // An application that did not present: its frame is still in the buffer.
        if (!m_options.screenshot.empty() && !m_screenshotTaken) takeScreenshot();
        requestTermination();
    }
    if (m_app && m_app->isExitRequested()) requestTermination();
}

void Host::handleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            requestTermination();
            return;
        case SDL_APP_WILLENTERBACKGROUND:
            resignActive();
            return;
        case SDL_APP_DIDENTERFOREGROUND:
            becomeActive();
            return;
        case SDL_WINDOWEVENT:
            // Also drops window events that arrive when there is no view.
            if (!m_view || e.window.windowID != m_view->getWindowID()) return;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_SHOWN:
                    m_view->startRender();
                    becomeActive();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                    // The flag is read afresh, so a window that is still minimised is not
                    // activated.
                    if (!(SDL_GetWindowFlags(m_view->getWindow()) & SDL_WINDOW_MINIMIZED)) becomeActive();
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    // Touches held now end unseen: the view forgets them.
                    if (m_viewController) m_viewController->viewDidDisappear();
                    resignActive();
                    break;
                case SDL_WINDOWEVENT_HIDDEN:
                    if (m_viewController) m_viewController->viewDidDisappear();
                    resignActive();
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    // Full screen on or off: the rendering context takes the new drawable size.
                    if (m_view->layoutSubviews() && m_context && m_os) {
                        const int w = m_view->getBackingWidth(), h = m_view->getBackingHeight();
                        const bool landscape = isLandscape(m_context->getOrientation());
                        // resize() wants portrait sizes: a 1920x1080 drawable in landscape is
                        // passed as 1080, 1920.
                        m_os->resize(landscape ? h : w, landscape ? w : h);
                    }
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    requestTermination();
                    break;
                default:
                    break;  // focus changes do not resign
            }
            return;
        default:
            // Controllers are asked first; what they do not take goes on to the view controller.
            if (m_controllers && m_controllers->handleEvent(e)) return;
            if (m_viewController) m_viewController->handleEvent(e);
            return;
    }
}

int Host::run() {
    // Declared first, so it watches the launch as well as the loop, and it is destroyed only after
    // terminate() has returned.
    SignalWatch signals;
    finishLaunching();
    for (const std::string& url : m_options.openURLs) openURL(url, m_options.sourceApplication);
    // The window may be visible before its shown event is handled; becomeActive() ignores the
    // second call.
    if (m_view && m_view->isVisible()) becomeActive();
    // With --frames 0 the application is launched, given its URLs and torn down without a loop
    // turn.
    if (m_options.frames == 0) requestTermination();
    while (!m_terminationRequested) {
        m_loop->turn(true);
        if (const int s = g_signal.exchange(0)) {
            lang::log::write("Host", __FILE__, __func__, __LINE__, lang::log::LEVEL_INFO, "Signal %d: terminating", s);
            requestTermination();
        }
    }
    terminate();
    // A screenshot asked for and never written fails the run, whatever ended it.
    if (!m_options.screenshot.empty() && !m_screenshotTaken) {
        m_screenshotFailed = true;
        lang::log::write("Host", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "The screenshot %s was not written: the run ended after %d of %d frames",
                         m_options.screenshot.c_str(), m_framesRun, m_options.frames);
    }
    // The application's own non-zero code wins: code 3 with a failed screenshot still returns 3.
    if (m_exitCode == 0 && m_screenshotFailed) m_exitCode = 1;
    return m_exitCode;
}

int hostMain(int argc, char** argv, const Game& game) {
    // Declared before the host, so it is still there to show what teardown logs.
    StdoutLogger logger;
    HostOptions options;
    try {
        options = HostOptions::parse(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\nusage: %s [options]\n%s", e.what(), argc > 0 ? argv[0] : "host",
                     HostOptions::usage().c_str());
        return 2;
    }
    if (options.help) {
        std::printf("usage: %s [options]\n%s", argc > 0 ? argv[0] : "host", HostOptions::usage().c_str());
        return 0;
    }
    // Status lines stay off the player's terminal unless asked for.
    std::string levelProblem;
    // A setting that names no level leaves warnings on, so the warning below does reach the
    // terminal.
    logger.setMaxLevel(options.terminalLogLevel(&levelProblem));
    if (!levelProblem.empty())
        lang::log::write("Host", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING, "%s", levelProblem.c_str());
    try {
        // The host lives inside the try block, so an exception from run() tears it down before the
        // handlers below log the message.
        Host host(options, game);
        const int code = host.run();
        std::fflush(stdout);
        return code;
    } catch (const std::exception& e) {
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR,
                         "Unhandled exception, terminating. Exception message: %s", e.what());
    } catch (...) {
        lang::log::write("", __FILE__, __func__, __LINE__, lang::log::LEVEL_ERROR, "Unhandled exception, terminating");
    }
    std::fflush(stdout);
    return 1;
}

}  // namespace framework
