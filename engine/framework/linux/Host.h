#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/framework/App.h"
#include "engine/framework/linux/FrameLoop.h"
#include "engine/framework/linux/HostOptions.h"

namespace gr {
class Context;
}

namespace framework {

class ControllerInput;
class GLView;
class LinuxOSInterface;
class MainLoop;
class RenderContext;
class ViewController;

// What the host takes from the game: its configure function and its factory.
struct Game {
    std::function<void(App::Configuration&)> configure;
    std::function<App*(OSInterface*, gr::Context*)> createApp;
};

// The Linux host of the framework: builds what the application needs (OS
// services, file roots, configuration, window and GL view, rendering context),
// creates the application through the game's factory, starts and stops the
// frame loop as the window becomes active or inactive, forwards input and
// opened URLs, and tears everything down at termination.
//
// Activation: the window is active while shown and not minimised;
// minimising or hiding resigns, losing keyboard focus does not. Closing the
// window, SIGINT and SIGTERM take the termination path, and so does
// App::requestExit (seen after each frame) and the end of --frames. When the
// run has not ended 10 s after a signal (a frame that never returns), the
// process ends with a message on standard error and the code 128 + signal.
class Host {
public:
    Host(const HostOptions& options, Game game);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The host of the process, or null.
    static Host* getCurrent();
    // SIGINT or SIGTERM arrived during the running run(): work that may
    // take long inside a frame stops early.
    static bool isTerminationSignalled();
    // The present callback given to the rendering context: presents the
    // current host's view.
    static void presentCallback();

    // The whole run: finishing step, URLs from the command line, activation,
    // the loop until termination. Returns the exit code: the application's
    // when it asked to exit, 1 when the screenshot failed, else 0.
    int run();

    // The finishing step: OS services, file roots, configuration, window and
    // view, context, controllers, then the application (factory and init).
    // Throws gr::GraphicsException "No renderer was chosen" from the view.
    void finishLaunching();
    void becomeActive();
    void resignActive();
    // The termination path and the teardown; once.
    void terminate();
    // Builds the application first when there is none.
    void openURL(const std::string& url, const std::string& sourceApplication);
    // Ends run() after the current loop turn.
    void requestTermination() { m_terminationRequested = true; }
    bool isTerminationRequested() const { return m_terminationRequested; }

    // The frame loop's start and stop (also the OS services' pause and resume).
    void startUpdate();
    void stopUpdate();
    bool isUpdateAllowed() const { return m_allowUpdate; }
    // Presents the view; on the last frame of --frames the screenshot is read first.
    void present();

    void getPortraitScreenSize(int& width, int& height) const;
    bool isAllowedContextOrientation(int orientation) const;

    MainLoop& getMainLoop() { return *m_loop; }
    FrameLoop& getFrameLoop() { return *m_frameLoop; }
    GLView* getView() { return m_view.get(); }
    ViewController* getViewController() { return m_viewController.get(); }
    ControllerInput* getControllerInput() { return m_controllers.get(); }
    RenderContext* getContext() { return m_context.get(); }
    LinuxOSInterface* getOS() { return m_os.get(); }
    App* getApp() { return m_app; }
    const App::Configuration& getConfiguration() const { return m_config; }
    const HostOptions& getOptions() const { return m_options; }
    bool isActive() const { return m_active; }
    bool isTerminated() const { return m_terminated; }
    int getFramesRun() const { return m_framesRun; }
    int getExitCode() const { return m_exitCode; }

private:
    void handleEvent(const SDL_Event& e);
    void afterFrame();
    void takeScreenshot();

    HostOptions m_options;
    Game m_game;
    std::unique_ptr<MainLoop> m_loop;
    std::unique_ptr<FrameLoop> m_frameLoop;
    std::unique_ptr<LinuxOSInterface> m_os;
    std::unique_ptr<GLView> m_view;
    std::unique_ptr<ViewController> m_viewController;
    std::unique_ptr<RenderContext> m_context;
    std::unique_ptr<ControllerInput> m_controllers;
    App* m_app = nullptr;
    App::Configuration m_config;

    bool m_allowUpdate = false;
    bool m_active = false;
    bool m_launched = false;
    bool m_terminated = false;
    bool m_terminationRequested = false;
    bool m_screenshotTaken = false;
    bool m_screenshotFailed = false;
    int m_framesRun = 0;
    int m_exitCode = 0;
    Host* m_previous = nullptr;
};

// The process entry of a game on Linux: installs the standard-output log,
// parses the host options, runs the host and returns the exit code (2 for a
// bad command line, 1 when start-up fails).
int hostMain(int argc, char** argv, const Game& game);

}  // namespace framework
