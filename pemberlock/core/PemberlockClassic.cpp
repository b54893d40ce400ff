/*
 * Builds the game application with a toy detector and hands the detector the current touches on
 * each update, once the base application has updated.
 */
#include "pemberlock/core/PemberlockClassic.h"

#include "engine/lang/Exception.h"

PemberlockClassic::PemberlockClassic(gr::Context* context, framework::OSInterface* os) : GameApp(context, os) {
    toyDetector = new ToyDetector(getGameLua(), context);
}

PemberlockClassic::~PemberlockClassic() {
    // Lets go of the detector while the base application still exists.
    toyDetector = nullptr;
}

void PemberlockClassic::update(float dt, gr::Context* ctx) {
    GameApp::update(dt, ctx);
    toyDetector->update(getTouches());
}

framework::App* createApp(framework::OSInterface* os, gr::Context* context) {
    // Without a renderer (the view chose none) the game cannot start.
    if (!context) throw lang::Exception(lang::Format("The game needs an OpenGL ES 2 rendering context"));
    return new PemberlockClassic(context, os);
}
