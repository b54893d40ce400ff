#pragma once

#include "engine/lang/Ptr.h"
#include "pemberlock/core/GameApp.h"
#include "pemberlock/core/ToyDetector.h"

// The application the host makes: the game's application and its toy detector.
class PemberlockClassic : public GameApp {
public:
    PemberlockClassic(gr::Context* context, framework::OSInterface* os);
    ~PemberlockClassic() override;

    void update(float dt, gr::Context* context) override;

private:
    lang::Ptr<ToyDetector> toyDetector;
};

// The game's factory: note the order of the arguments, the reverse of the
// constructor's. A constructor that throws leaves nothing behind; a null
// context is refused with lang::Exception.
framework::App* createApp(framework::OSInterface* os, gr::Context* context);
