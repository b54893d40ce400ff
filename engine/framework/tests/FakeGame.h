#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/framework/App.h"
#include "engine/framework/RenderContext.h"
#include "engine/framework/linux/Host.h"
#include "engine/lang/Ptr.h"
#include "engine/lang/event/Link.h"
#include "testing/TempDir.h"

// A stand-in for the game core as the host uses it: a configure function,
// a factory and an application that writes every call it receives, and every
// framework event, into one shared record.
namespace fakegame {

using Record = std::vector<std::string>;

class FakeApp : public framework::App {
public:
    FakeApp(framework::OSInterface* os, gr::Context* context, Record* record);
    ~FakeApp() override;

    void init() override;
    void update(float dt, gr::Context* context) override;
    void keyDown(KeyType key) override;
    void keyUp(KeyType key) override;
    void orientationChanged() override;
    void resized() override;
    void pointerMoved(float x, float y) override;
    void touchBegan(const framework::TouchEvent& touch) override;
    void touchMoved(const framework::TouchEvent& touch) override;
    void touchEnded(const framework::TouchEvent& touch) override;
    void activate(bool active) override;
    void openURLSource(std::string source) override;
    void openURL(std::string url) override;
    bool focus(bool focused) override;

    gr::Context* getContext() const { return m_context; }
    // Called inside update, after the record (throwing, asking to exit...).
    std::function<void(float)> onUpdate;
    bool recordUpdates = true;
    // Whatever a test wants released with the application.
    std::shared_ptr<void> keep;

private:
    gr::Context* m_context;
    Record* m_record;
};

// Writes the framework events into a record while it lives.
class EventRecorder {
public:
    // withUpdates false: everything but UPDATE.
    explicit EventRecorder(Record* record, bool withUpdates = true);

private:
    std::vector<lang::Ptr<lang::event::Link>> m_links;
};

// The configure function as the game's: full screen, OpenGL ES 2 only, both
// landscape orientations; records the screen size it was given.
void configure(framework::App::Configuration& config, Record* record);

// A game whose application records into record. The configuration can be
// changed after the game's configure function ran.
framework::Game makeGame(Record* record,
                         std::function<void(framework::App::Configuration&)> adjust = nullptr);

// Host options for a test: manual clock of one frame per turn and the three
// folders in a temporary folder.
framework::HostOptions testOptions(const testing_support::TempDir& dir);

// A rendering context whose readiness and time a test sets.
class FakeContext : public framework::RenderContext {
public:
    gr::Context* get() override { return nullptr; }
    bool isReady() override { return ready; }
    float getTime() override { return time; }
    void setTime(float t) override { time = t; }
    void setSize(int w, int h) override {
        width = w;
        height = h;
    }
    int getWidth() override { return width; }
    int getHeight() override { return height; }
    int getOrientation() override { return orientation; }
    void setOrientation(int o) override { orientation = o; }

    bool ready = true;
    float time = 0;
    int width = 0, height = 0, orientation = 0;
};

std::string formatFloat(float v);

}  // namespace fakegame
