// The shelf's gestures from synthetic touches on a 200 x 60 screen, where a
// sprite unit is one pixel: the closed panel's handle covers x 192..199 and
// y 15..26; the open panel covers x 160..199 and y 15..44, its icons
// centred at (172, 30) and (188, 30) on the first page.
#include <gtest/gtest.h>

#include "cloud/shelf/tests/ShelfTestSupport.h"

namespace quilmshelf::testing {
namespace {

using State = QuilmShelf::State;

TEST_F(ShelfTest, TheHandleSlidesInAndATapOpensAndClosesThePanel) {
    std::vector<State> entered;
    // Listening starts before the shelf is made, because the appearing state would otherwise be
    // missed. The returned link is kept for the whole test.
    auto link = lang::event::listen(QuilmShelf::STATE_CHANGED, [&](State s) { entered.push_back(s); });
    closedShelf();
    EXPECT_EQ(entered, (std::vector<State>{QuilmShelf::STATE_APPEARING, QuilmShelf::STATE_CLOSED}));
    EXPECT_EQ(impl().panelX, 0);

    // panelX is the panel's shift from its closed place: 0 when closed, and minus the background's
    // 40 units when open. The handle moves with it, so it is tapped at 196 when closed and at 196
    // - 40 = 156 when open.
    tap(196, 20);
    EXPECT_EQ(impl().state, QuilmShelf::STATE_OPENING);
    frames(120);
    EXPECT_EQ(impl().state, QuilmShelf::STATE_OPEN);
    EXPECT_EQ(impl().panelX, -40);
    EXPECT_EQ(analytics.count("QuilmShelfOpened"), 1u);

    tap(156, 20);  // the handle of the open panel
    EXPECT_EQ(impl().state, QuilmShelf::STATE_CLOSING);
    frames(120);
    EXPECT_EQ(impl().state, QuilmShelf::STATE_CLOSED);
    EXPECT_EQ(analytics.count("QuilmShelfClosed"), 1u);
    EXPECT_EQ(impl().panelX, 0);
}

TEST_F(ShelfTest, ReleasingTheHandleFollowsTheFlingTapAndDistanceRules) {
    struct Case {
        const char* what;
        bool open;
        float dx;
        int steps, msPerStep;
        State expected;
    } cases[] = {
        // Slow drags (under 40 * 1/1500 pixels per millisecond).
        {"closed, dragged 5 of 40: an eighth is not more", false, -5, 4, 100, QuilmShelf::STATE_CLOSING},
        {"closed, dragged 6: opens", false, -6, 4, 100, QuilmShelf::STATE_OPENING},
        {"open, dragged back 4: re-opens", true, 4, 4, 100, QuilmShelf::STATE_OPENING},
        {"open, dragged back 6: closes", true, 6, 4, 100, QuilmShelf::STATE_CLOSING},
        // Fast swipes win over the distance: 2 pixels in 17 ms.
        {"closed, fast to the left: opens", false, -2, 1, 1, QuilmShelf::STATE_OPENING},
        {"open, fast to the right: closes", true, 2, 1, 1, QuilmShelf::STATE_CLOSING},
        // A drag under a fifth of the handle's width is a tap.
        {"closed, no move: a tap opens", false, 0, 2, 100, QuilmShelf::STATE_OPENING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.open)
            openShelf();
        else
            closedShelf();
        drag(c.open ? 156 : 196, 20, c.dx, c.steps, c.msPerStep);
        EXPECT_EQ(impl().state, c.expected);
        // Each case gets a fresh shelf. The framework runs SetUp before the first case and
        // TearDown after the last, so calling them in this order keeps the pairs balanced.
        TearDown();
        SetUp();
    }
}

// Two pixels a unit: the distances the release rules read are in units.
class ShelfAtScaleTwo : public ShelfTest {
protected:
    // The larger screen is made anew with each SetUp, so the loops that restart the fixture by
    // hand do not share a context between cases.
    void SetUp() override {
        ShelfTest::SetUp();
        big = new gr::RecordingContext(400, 120);  // 120 * 0.5 / 30 = 2
    }
    // Overriding this is what puts the shelf on the larger screen; the rest of the base fixture is
    // used as it is.
    gr::Context* screen() override { return big.get(); }
    lang::Ptr<gr::RecordingContext> big;
};

// Touches are in pixels, the expected scroll targets in units. 12 pixels are 6 units, more than
// the 5 needed to open. On an icon, 3 pixels are 1.5 units and pass the 1.2 of a swipe, while 1
// pixel is 0.5 and stays a tap. The icon's x is the open panel's left edge, 400 - 80, plus 12
// units or 24 pixels.
TEST_F(ShelfAtScaleTwo, ReleaseRulesMeasureInUnitsNotPixels) {
    struct Case {
        const char* what;
        bool open;
        float x, y, dx;
        int steps, msPerStep;
        State expected;
        float scrollTarget;
        size_t opened;
    } cases[] = {
        // The handle's tap is under a fifth of its 8 units: 1.5 units (3 pixels) is a drag.
        {"closed handle, 3 pixels: a drag, snaps back", false, 396, 40, -3, 2, 100, QuilmShelf::STATE_CLOSING, 0, 0},
        {"closed handle, 1 pixel: a tap, opens", false, 396, 40, -1, 2, 100, QuilmShelf::STATE_OPENING, 0, 0},
        {"closed handle, 12 pixels: opens", false, 396, 40, -12, 2, 100, QuilmShelf::STATE_OPENING, 0, 0},
        // 3 % of the 40-unit page is 1.2 units: a fast 3-pixel swipe turns the page.
        {"open, fast swipe of 3 pixels on an icon: next page", true, 400 - 80 + 24, 60, -3, 1, 1,
         QuilmShelf::STATE_OPEN, -40, 0},
        {"open, 1 pixel on an icon: a tap", true, 400 - 80 + 24, 60, -1, 1, 1, QuilmShelf::STATE_OPEN, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Five products at two a page give three pages, so the swipe has a next page to turn to.
        closedShelf(5);
        if (c.open) {
            tap(396, 40);
            frames(120);
            ASSERT_EQ(impl().state, QuilmShelf::STATE_OPEN);
        }
        drag(c.x, c.y, c.dx, c.steps, c.msPerStep);
        EXPECT_EQ(impl().state, c.expected);
        // The scroll target is compared only for cases that start open; for the closed ones its
        // column is a filler.
        if (c.open) {
            EXPECT_EQ(impl().scrollTarget, c.scrollTarget);
        }
        EXPECT_EQ(opener->opened.size(), c.opened);
        TearDown();
        SetUp();
    }
}

// The panel stays between -40 and 0 wherever the finger goes. 196 to 100 would be a shift of -96
// and stops at -40; 250 lies beyond the screen's edge and stops at 0.
TEST_F(ShelfTest, ThePanelFollowsTheFingerWithinItsRange) {
    closedShelf();
    begin(196, 20);
    frame();
    move(100, 20);  // far past the open position
    frame();
    EXPECT_EQ(impl().state, QuilmShelf::STATE_DRAGGING);
    EXPECT_EQ(impl().panelX, -40);
    EXPECT_TRUE(shelf->isCapturingInput());
    move(250, 20);
    frame();
    EXPECT_EQ(impl().panelX, 0);
    end(250, 20);
    frame();
}

// The touch begins before one update and is over before the next, so no second update sees it
// held. The extra frames give an unwanted transition time to show itself.
TEST_F(ShelfTest, APressSeenByOneUpdateOnlyNeitherDragsNorToggles) {
    closedShelf();
    begin(196, 20);
    frame();
    end(196, 20);
    frame();
    frames(30);
    EXPECT_EQ(impl().state, QuilmShelf::STATE_CLOSED);
}

// A page is 40 units wide, so the strip rests at 0, -40 and -80 for five items. A slow drag must
// pass 20 to change the page: 24 does, 10 springs back. A fast swipe of 10 is enough, and the
// target is held within the first and last page.
TEST_F(ShelfTest, PagesChangePastHalfAPageOrByAFastSwipeAndNeverBeyondTheEnds) {
    struct Case {
        const char* what;
        int items;  // two per page
        float startPage;
        float dx;
        int steps, msPerStep;
        float target;
    } cases[] = {
        {"slow drag of 24 of 40: next page", 5, 0, -24, 4, 100, -40},
        {"slow drag of 10: springs back", 5, 0, -10, 4, 100, 0},
        {"fast swipe of 10: next page", 5, 0, -10, 1, 1, -40},
        {"fast swipe back from the second page", 5, -40, 10, 1, 1, 0},
        {"fast swipe before the first page", 5, 0, 10, 1, 1, 0},
        {"fast swipe past the last page", 5, -80, -10, 1, 1, -80},
        {"slow drag past the last page", 5, -80, -30, 4, 100, -80},
        {"a single page", 2, 0, -10, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openShelf(c.items);
        // Position and target are set together so that the spring is at rest on the chosen page;
        // setting only one would start the strip moving before the drag.
        impl().scrollX = impl().scrollTarget = c.startPage;
        frame();
        // x 180 is midway between the icon centres at 172 and 188, so the drag starts beside the
        // icons.
        drag(180, 30, c.dx, c.steps, c.msPerStep);
        EXPECT_EQ(impl().state, QuilmShelf::STATE_OPEN);
        EXPECT_EQ(impl().scrollTarget, c.target);
        // The target is set at release, but the strip reaches it through the spring, so the
        // position is checked later and with a tolerance.
        frames(120);
        EXPECT_NEAR(impl().scrollX, c.target, 0.5);
        EXPECT_TRUE(opener->opened.empty());
        TearDown();
        SetUp();
    }
}

TEST_F(ShelfTest, BeyondTheFirstPageTheStripMovesByTheDragFactor) {
    openShelf(5);
    begin(180, 30);
    frame();
    move(190, 30);
    // An update of zero seconds applies the touch without letting time-driven motion change the
    // figures.
    shelf->update(0);
    EXPECT_FLOAT_EQ(impl().scrollOffset, 5);  // 10 pixels times 0.5
    clockMs += 500;  // let go slowly
    move(170, 30);
    shelf->update(0);
    // The offset is measured from where the touch began, not added up from move to move: 170 - 180
    // = -10, whatever the damped stretch before it gave.
    EXPECT_FLOAT_EQ(impl().scrollOffset, -10);  // inside the strip: as the finger
    end(170, 30);
    frame();
    EXPECT_EQ(impl().scrollTarget, 0);
}

// The state follows from the URL schemes that can be opened: "game0-v2" joins the launch id with
// the catalog's version and means current (2), a plain "game1" means outdated (1), and neither
// means not installed (0). Only the current game is launched; the other two open their store page,
// each under its own analytics event.
TEST_F(ShelfTest, AShortTapOnAnIconActivatesItByItsInstalledState) {
    opener->schemes = {"https", "game0-v2", "game1"};  // game0 current, game1 outdated, game2 missing
    lang::Ptr<RecordingAdsManager> ads(new RecordingAdsManager());
    openShelf(3, fixture::common(), withAds(ads));
    ASSERT_EQ(impl().assets->items[0].installState, 2);
    ASSERT_EQ(impl().assets->items[1].installState, 1);
    ASSERT_EQ(impl().assets->items[2].installState, 0);

    tap(172, 30);
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"game0://open"}));
    ASSERT_EQ(analytics.count("QuilmShelfGameLaunched"), 1u);
    EXPECT_EQ(analytics.events("QuilmShelfGameLaunched")[0].parameters.at("Launch ID"), "game0");
    tap(188, 30);
    EXPECT_EQ(opener->opened.back(), "https://store.example/game1");
    ASSERT_EQ(analytics.count("QuilmShelfGameUpdated"), 1u);
    EXPECT_EQ(analytics.events("QuilmShelfGameUpdated")[0].parameters.at("Store ID"), "https://store.example/game1");
    EXPECT_EQ(impl().state, QuilmShelf::STATE_OPEN);  // activation keeps the panel open

    // The third item sits at x 52 in the strip. With the strip at -40 it appears 12 units into the
    // panel, at the same screen position, 172, as the first icon before.
    impl().scrollX = impl().scrollTarget = -40;
    frame();
    tap(172, 30);
    EXPECT_EQ(opener->opened.back(), "https://store.example/game2");
    EXPECT_EQ(analytics.count("QuilmShelfGameInstalled"), 1u);
    // The 1 is EVENT_CLICK. A launch is tracked under the launch id, a visit to the store under
    // the product's store link id.
    EXPECT_EQ(ads->calls, (std::vector<std::string>{"addPlacement MainMenuPromo", "track MainMenuPromo 1 game0",
                                                    "track MainMenuPromo 1 link1", "track MainMenuPromo 1 link2"}));
}

// The game hears of every tap on a game and whether anything opened, so
// that it can say so where no store page can open.
TEST_F(ShelfTest, ATapOnAGameTellsTheGameItsNameAndWhetherTheSystemOpenedIt) {
    std::vector<std::string> heard;
    QuilmShelf::Options o = options();
    o.onActivated = [&heard](const std::string& name, bool opened) {
        heard.push_back(name + (opened ? " opened" : " not opened"));
    };
    openShelf(3, fixture::common(), std::move(o));
    const std::string current = impl().assets->items[0].name, outdated = impl().assets->items[1].name;
    tap(172, 30);
    // From here the opener reports failure, so the second tap must still reach the callback, now
    // with false, and must leave the panel open.
    opener->openResult = false;
    tap(188, 30);
    EXPECT_EQ(heard, (std::vector<std::string>{current + " opened", outdated + " not opened"}));
    EXPECT_EQ(impl().state, QuilmShelf::STATE_OPEN);
}

TEST_F(ShelfTest, APressThatMovesOrLeavesItsIconActivatesNothing) {
    openShelf();
    // 16 units take the finger from the first icon's centre to the second's. Ending on an icon is
    // not enough, since the movement already made it a swipe.
    drag(172, 30, 16, 2, 100);  // onto the next icon: a swipe
    frames(120);
    begin(172, 30);
    frame();
    // The icon is 8 high around y 30, so y 40 is outside it. With no sideways movement, only
    // leaving the icon can cancel the tap here.
    move(172, 40);  // off the icon, the strip unmoved
    frame();
    end(172, 40);
    frame();
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_EQ(analytics.count("QuilmShelfGameInstalled"), 0u);
    EXPECT_EQ(impl().state, QuilmShelf::STATE_OPEN);
}

TEST_F(ShelfTest, APressThatBeganOutsideTheOpenPanelClosesIt) {
    openShelf();
    // x 100 is left of the open panel, which starts at 160. Where the press began decides, so
    // ending at 180, inside the panel, does not save it.
    begin(100, 30);
    frame();
    move(180, 30);  // ends inside
    frame();
    end(180, 30);
    frame();
    EXPECT_EQ(impl().state, QuilmShelf::STATE_CLOSING);
    EXPECT_TRUE(opener->opened.empty());
}

// The key event only notes a request, and the next update acts on it. While capturing, that update
// must also clear the request if the panel is closed, or an old key press would close the panel
// right after a later opening.
TEST_F(ShelfTest, TheBackKeyClosesOnlyWhileCapturing) {
    struct Case {
        const char* what;
        bool open;
        bool capturing;
        State expected;
    } cases[] = {
        {"open and capturing", true, true, QuilmShelf::STATE_CLOSING},
        {"open, not capturing", true, false, QuilmShelf::STATE_OPEN},
        {"closed", false, true, QuilmShelf::STATE_CLOSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.open)
            openShelf();
        else
            closedShelf();
        shelf->setInputCapturing(c.capturing);
        lang::event::call(framework::KEY_UP, framework::App::KEY_BACK);
        frame();
        EXPECT_EQ(impl().state, c.expected);
        EXPECT_FALSE(impl().backRequested && c.capturing);
        TearDown();
        SetUp();
    }
}

// The touch handlers keep recording whether or not the shelf captures, so pressed is true. The
// update ignores the touch and leaves wasPressed false, so no drag begins.
TEST_F(ShelfTest, WithoutInputCapturingTouchesMoveNothingAndLeaveTheBookkeeping) {
    closedShelf();
    shelf->setInputCapturing(false);
    begin(196, 20);
    frame();
    move(150, 20);
    frame();
    EXPECT_TRUE(impl().pressed);
    EXPECT_FALSE(impl().wasPressed);
    EXPECT_EQ(impl().panelX, 0);
    end(150, 20);
    frame();
    EXPECT_EQ(impl().state, QuilmShelf::STATE_CLOSED);
    EXPECT_FALSE(shelf->isCapturingInput());
}

// A second finger that begins, moves and lifts leaves the first press and its single sample
// untouched. The first finger then goes on to drag the panel.
TEST_F(ShelfTest, OnlyTheFirstTouchIsFollowed) {
    closedShelf();
    begin(196, 20, 1);
    frame();
    begin(20, 20, 2);
    move(10, 20, 2);
    end(10, 20, 2);
    EXPECT_TRUE(impl().pressed);
    EXPECT_EQ(impl().samples.size(), 1u);
    move(150, 20, 1);
    frame();
    EXPECT_EQ(impl().state, QuilmShelf::STATE_DRAGGING);
    end(150, 20, 1);
    EXPECT_FALSE(impl().pressed);
    frame();
}

// The press and 15 moves make 16 samples, and the six oldest go: the press at 196 and the moves to
// 190 down to 186. That leaves 185 in front.
TEST_F(ShelfTest, SamplesKeepTheTenNewestAndActivationDropsTheTouch) {
    closedShelf();
    begin(196, 20);
    for (int i = 0; i < 15; ++i) move(190.0f - float(i), 20);
    ASSERT_EQ(impl().samples.size(), QuilmShelf::Impl::MAX_SAMPLES);
    EXPECT_EQ(impl().samples.front().x, 185);
    // Activation forgets the tracked id too. If it stayed set, the later touch with id 7 would be
    // ignored as a second finger.
    lang::event::call(framework::ACTIVATE, true);
    EXPECT_FALSE(impl().pressed);
    EXPECT_FALSE(impl().trackingTouch);
    begin(196, 20, 7);  // a new touch is followed again
    EXPECT_TRUE(impl().trackingTouch);
    EXPECT_EQ(impl().trackedTouchId, 7);
}

// Speed is distance over time, so two samples at the same time would divide by zero; the release
// has to fall through to the distance rule.
TEST_F(ShelfTest, EqualSampleTimesGiveNoFlingSpeed) {
    closedShelf();
    begin(196, 20);
    frame();
    move(180, 20);  // same millisecond as nothing moved the clock
    shelf->update(0);
    end(180, 20);
    const int64_t held = clockMs;
    // The release leaves the samples in place until the next update judges them, which is why the
    // last one's time can still be changed here.
    impl().samples.back().time = impl().samples.front().time;
    shelf->update(0);
    clockMs = held;
    // 16 of 40 units from the closed panel: the distance rule opens it.
    EXPECT_EQ(impl().state, QuilmShelf::STATE_OPENING);
}

TEST_F(ShelfTest, ThePrimaryButtonAndThePointerDriveTheShelfAsATouchDoes) {
    closedShelf();
    // The button event carries no position, so the pointer has to be moved onto the handle before
    // the button goes down.
    lang::event::call(framework::POINTER_MOVED, 196, 20);
    lang::event::call(framework::KEY_DOWN, framework::App::KEY_LBUTTON);
    frame();
    lang::event::call(framework::POINTER_MOVED, 150, 20);
    frame();
    EXPECT_EQ(impl().state, QuilmShelf::STATE_DRAGGING);
    EXPECT_EQ(impl().panelX, -40);
    lang::event::call(framework::KEY_UP, framework::App::KEY_LBUTTON);
    frame();
    EXPECT_EQ(impl().state, QuilmShelf::STATE_OPENING);
    lang::event::call(framework::POINTER_MOVED, 10, 10);  // not pressed: no sample
    EXPECT_TRUE(impl().samples.empty());
}

// Two 8-unit icons in a 40-unit page leave three gaps of (40 - 16) / 3 = 8, so the centres are 8 +
// 4 = 12 and 28, plus 40 for each further page. The single row is centred by (30 - 8) / 2 + 4 =
// 15. Five items fill pages 0 to 2, and lastPage counts from zero.
TEST_F(ShelfTest, TheLayoutPlacesIconsInPagedGridCells) {
    openShelf(5);
    nlohmann::json c = fixture::common();
    const auto& items = impl().assets->items;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(impl().lastPage, 2);
    const float xs[] = {12, 28, 52, 68, 92};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_FLOAT_EQ(items[i].x, xs[i]) << i;
        EXPECT_FLOAT_EQ(items[i].y, 15) << i;
    }
}

// Two rows of two hold four icons on a page, filled row by row. The fifth starts the next page at
// 40 + 12 = 52, back in the top row.
TEST_F(ShelfTest, RowsFillBeforeTheNextPage) {
    nlohmann::json c = fixture::common();
    c["iconsPerColumn"] = 2;
    openShelf(5, c);
    const auto& items = impl().assets->items;
    // gapY = (30 - 16) div 3 = 4: rows at 8 and 20 (4 + 8 + 4 * 1.0 below).
    const float xs[] = {12, 28, 12, 28, 52}, ys[] = {8, 8, 20, 20, 8};
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_FLOAT_EQ(items[i].x, xs[i]) << i;
        EXPECT_FLOAT_EQ(items[i].y, ys[i]) << i;
    }
    EXPECT_EQ(impl().lastPage, 1);
}

}  // namespace
}  // namespace quilmshelf::testing
