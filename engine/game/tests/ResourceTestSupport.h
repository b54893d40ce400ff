#pragma once

// Tests of resources in scenes: a bundle folder and a recording context
// (AssetTest), the context given to the Host, an empty world before and
// after, the fake text engine and an empty label pool.
#include "engine/game/Host.h"
#include "engine/game/LabelPool.h"
#include "engine/game/tests/AssetFixtures.h"
#include "engine/game/tests/FakeTextRasteriser.h"
#include "engine/lang/event/Queue.h"

namespace game::testing {

class ResourceTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        cleanScene();
        Host::setContext(context.get());
    }
    void TearDown() override {
        cleanScene();
        LabelPool::getInstance().clear();
        AssetTest::TearDown();
    }
    static void cleanScene() {
        lang::event::process(0);
        Host::reset();
        Host::setContext(nullptr);
        lang::event::process(0);
    }
    FakeTextEngine engine;
};

}  // namespace game::testing
