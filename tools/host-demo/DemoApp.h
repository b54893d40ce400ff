#pragma once

#include <cstdint>

#include "engine/framework/App.h"

namespace hostdemo {

// The colour frame n is cleared to (8-bit RGB, n from 1).
struct Rgb {
    uint8_t r, g, b;
};
inline Rgb colorOfFrame(int n) {
    return Rgb{static_cast<uint8_t>((n * 2) % 256), static_cast<uint8_t>((n * 5) % 256),
               static_cast<uint8_t>(255 - n % 256)};
}

// The host's test application: each frame clears the screen to the colour of
// its number through the renderer's context and presents it.
class DemoApp : public framework::App {
public:
    explicit DemoApp(framework::OSInterface* os) : App(os, "") {}
    void update(float dt, gr::Context* context) override;
    int getFrame() const { return m_frame; }

private:
    int m_frame = 0;
};

void configure(framework::App::Configuration& config);
framework::App* createApp(framework::OSInterface* os, gr::Context* context);

}  // namespace hostdemo
