/*
 * Clears the screen to a colour computed from the frame number, and gives the host its settings
 * and app factory.
 */
#include "tools/host-demo/DemoApp.h"

#include "engine/gr/Context.h"

namespace hostdemo {

void DemoApp::update(float, gr::Context* context) {
    // The counter advances even without a context. Frame 1 is (2, 5, 254), packed below as
    // 0xFF0205FE.
    const Rgb c = colorOfFrame(++m_frame);
    if (!context) return;
    context->clear(0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b, true, false, false);
    context->present();
}

void configure(framework::App::Configuration& config) {
    config.name = "Tessel host demo";
    config.bits = 32;  // 8 bits a channel, so the cleared colour reads back exactly
    config.renderer = {gr::Context::PLATFORM_GLES2};
    config.autoOrientations = {gr::Context::ORIENTATION_LANDSCAPE_RIGHT, gr::Context::ORIENTATION_LANDSCAPE_LEFT};
}

framework::App* createApp(framework::OSInterface* os, gr::Context*) {
    return new DemoApp(os);
}

}  // namespace hostdemo
