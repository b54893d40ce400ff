#include "tools/host-demo/DemoApp.h"

#include <GLES2/gl2.h>

#include "engine/framework/linux/Host.h"

namespace hostdemo {

void DemoApp::update(float, gr::Context*) {
    const Rgb c = colorOfFrame(++m_frame);
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    framework::Host::presentCallback();
}

void configure(framework::App::Configuration& config) {
    config.name = "Tessel host demo";
    config.bits = 32;  // 8 bits a channel, so the cleared colour reads back exactly
    config.renderer = {1};
    config.autoOrientations = {1, 3};
}

framework::App* createApp(framework::OSInterface* os, gr::Context*) {
    return new DemoApp(os);
}

}  // namespace hostdemo
