// A window that changes colour every frame: the smallest program on the
// Linux host. Offscreen (SDL_VIDEODRIVER=offscreen) it runs headless, e.g.
//   tessel_host_demo --frames 120 --screenshot last.png
#include "engine/framework/linux/Host.h"
#include "tools/host-demo/DemoApp.h"

int main(int argc, char** argv) {
    return framework::hostMain(argc, argv, framework::Game{hostdemo::configure, hostdemo::createApp});
}
