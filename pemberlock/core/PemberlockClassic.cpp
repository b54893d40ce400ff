#include "pemberlock/core/PemberlockClassic.h"

PemberlockClassic::PemberlockClassic(gr::Context* context, framework::OSInterface* os) : GameApp(context, os) {
    toyDetector = new ToyDetector(getGameLua(), context);
}

PemberlockClassic::~PemberlockClassic() {
    toyDetector = nullptr;
}

void PemberlockClassic::update(float dt, gr::Context* ctx) {
    GameApp::update(dt, ctx);
    toyDetector->update(getTouches());
}

framework::App* createApp(framework::OSInterface* os, gr::Context* context) {
    return new PemberlockClassic(context, os);
}
