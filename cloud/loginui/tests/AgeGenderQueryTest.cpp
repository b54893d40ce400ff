// The age and gender gate on the view toolkit, headless: its wheels, the
// date checks and the age boundary, the gender row, what reaches the
// registry, analytics and the caller, the screen's coming and going, and its
// layout numbers on a phone and a tablet.
#include <gtest/gtest.h>

#include <optional>

#include "cloud/ads/DeviceQueries.h"
#include "cloud/loginui/AgeGenderQuery.h"
#include "cloud/loginui/SAgeQueryController.h"
#include "cloud/loginui/SAgeQueryDelegate.h"
#include "cloud/loginui/tests/AgeGateFixture.h"
#include "engine/pf/ScriptedDevicePlatform.h"
#include "engine/util/RegistryAccessor.h"
#include "testing/LogCapture.h"

namespace {

using qcs::AgeGenderQuery;
using qcs::HalvernLoginUI;
using qcs::SAgeQueryController;
using qcs::SAgeQueryDelegate;
using qcs::SAgeQueryLayout;

// What the caller's callbacks heard.
struct Outcome {
    int completed = 0;
    int cancelled = 0;
    // Stays -1 until a completion arrives, so silence cannot be mistaken for an age of 0.
    int age = -1;
    std::string dob, gender;
};

// Adds a gate whose callbacks fill outcome, a way to choose a date through wheel rows and a way to
// read back what was stored. Tests compare these three views of one result: caller, registry and
// analytics.
class AgeGenderQueryTest : public agegate_test::AgeGateFixture {
protected:
    // A screen whose today is fixed, reporting through the real delegate.
    std::shared_ptr<SAgeQueryController> gate(HalvernLoginUI::Date today) {
        auto controller = SAgeQueryController::create([today] { return today; });
        delegate = std::make_shared<SAgeQueryDelegate>(
            [this](int age, const std::string& dob, const std::string& gender) {
                ++outcome.completed;
                outcome.age = age;
                outcome.dob = dob;
                outcome.gender = gender;
            },
            [this] { ++outcome.cancelled; });
        // The controller is handed a raw pointer, so the fixture's shared pointer is what keeps
        // the delegate alive while the gate is up.
        controller->setDelegate(delegate.get());
        controller->present(false);
        frames(10);  // faded in: a transparent view takes no touches
        window->layoutIfNeeded();
        return controller;
    }
    // The wheel rows that give the date (day, month, year) on that screen.
    static void choose(SAgeQueryController& c, int day, int month, int year) {
        // Row 0 of each wheel is the empty choice, so days and months equal their row numbers.
        // Years count back from the current one: with 2026 as the current year, 1990 is row 2026 -
        // 1990 + 1 = 37, and a year of 0 picks the empty row.
        c.didSelectRow(c.dayPicker(), day);
        c.didSelectRow(c.monthPicker(), month);
        c.didSelectRow(c.yearPicker(), year ? c.currentYear() - year + 1 : 0);
    }
    // Tells a key that is absent (nullopt) from one stored as an empty string, which a gender can
    // be. The kinds are checked before reading, so an "id" that is missing or not an object gives
    // nullopt as well.
    std::optional<std::string> stored(const char* key) {
        util::RegistryAccessor accessor;
        util::JSON& root = accessor.getRoot();
        if (!root.hasObject("id") || !root["id"].hasString(key)) return std::nullopt;
        return root["id"][key].getString();
    }

    Outcome outcome;
    std::shared_ptr<SAgeQueryDelegate> delegate;
};

// Fixed, so that the expected ages and the number of year rows hold on whatever day the tests run.
const HalvernLoginUI::Date TODAY{2026, 3, 1};

TEST_F(AgeGenderQueryTest, TheWheelsOfferTheDaysTheMonthsAndTheYearsDownTo1900) {
    auto c = gate(TODAY);
    // The 31 days and the 12 months each have the empty row on top of them.
    EXPECT_EQ(c->numberOfRows(c->dayPicker()), 32);
    EXPECT_EQ(c->numberOfRows(c->monthPicker()), 13);
    // From 2026 down to 1900 there are 127 years, and the empty row makes 128, which is 2026 -
    // 1898. The oldest year therefore sits in row 127.
    EXPECT_EQ(c->numberOfRows(c->yearPicker()), 2026 - 1898);
    EXPECT_EQ(c->yearPicker().rows(0).size(), size_t(2026 - 1898)) << "the wheel holds what the data source says";
    struct Row {
        const qcs::ui::Picker& picker;
        int row;
        const char* title;
    };
    for (const Row& r : {Row{c->dayPicker(), 0, ""}, Row{c->dayPicker(), 1, "1"}, Row{c->dayPicker(), 31, "31"},
                         Row{c->monthPicker(), 0, ""}, Row{c->monthPicker(), 1, "Jan"},
                         Row{c->monthPicker(), 12, "Dec"}, Row{c->yearPicker(), 0, ""},
                         Row{c->yearPicker(), 1, "2026"}, Row{c->yearPicker(), 127, "1900"}})
        EXPECT_EQ(c->titleForRow(r.picker, r.row), r.title) << r.row;

    // One choice has to reach both the buttons' titles and the date the controller keeps.
    choose(*c, 7, 5, 1990);
    EXPECT_EQ(c->dayButton().titleLabel().text(), "7");
    EXPECT_EQ(c->monthButton().titleLabel().text(), "May");
    EXPECT_EQ(c->yearButton().titleLabel().text(), "1990");
    EXPECT_EQ(c->dateOfBirth().year, 1990);
    // Row 0 clears each field and brings its placeholder back.
    choose(*c, 0, 0, 0);
    EXPECT_EQ(c->dayButton().titleLabel().text(), "Day");
    EXPECT_EQ(c->monthButton().titleLabel().text(), "Month");
    EXPECT_EQ(c->yearButton().titleLabel().text(), "Year");
    EXPECT_EQ(c->dateOfBirth().day + c->dateOfBirth().month + c->dateOfBirth().year, 0);
    EXPECT_FALSE(c->doneButton().isEnabled());
}

TEST_F(AgeGenderQueryTest, OnlyARealDateUpToTodayCanBeConfirmed) {
    auto c = gate(TODAY);
    EXPECT_FALSE(c->doneButton().isEnabled()) << "nothing chosen yet";
    struct Case {
        int day, month, year;
        bool accepted;
    };
    // February 29 needs a leap year and April ends at 30. Today itself passes while tomorrow
    // fails, and 1 April 2026 fails on its month although its day is no later than today's. The
    // last three leave one field empty each.
    for (const Case& k : {Case{29, 2, 2023, false}, Case{29, 2, 2024, true}, Case{31, 4, 2000, false},
                          Case{30, 4, 2000, true}, Case{1, 3, 2026, true}, Case{2, 3, 2026, false},
                          Case{1, 4, 2026, false}, Case{31, 12, 1900, true}, Case{0, 4, 2000, false},
                          Case{3, 0, 2000, false}, Case{3, 4, 0, false}}) {
        choose(*c, k.day, k.month, k.year);
        EXPECT_EQ(c->doneButton().isEnabled(), k.accepted) << k.day << "." << k.month << "." << k.year;
        // Asked directly as well, to show that the button's state and the check agree.
        EXPECT_EQ(c->validateBirthday(k.day, k.month, k.year), k.accepted);
    }
    // A refused date cannot be confirmed by any other way either.
    choose(*c, 31, 4, 2000);
    // Calls the handler past the disabled button, so the handler has to refuse the date by itself
    // and leave the screen up.
    c->doneButtonTapped();
    EXPECT_EQ(outcome.completed, 0);
    EXPECT_TRUE(c->isPresented());
}

TEST_F(AgeGenderQueryTest, ThirteenOnTheDayShowsTheGenderRowAndTheDayAfterDoesNot) {
    auto c = gate(TODAY);
    // Thirteen years are complete on the birthday itself: 1 March 2013 to 1 March 2026 gives 13,
    // while 2 March 2013 is one day short and gives 12.
    choose(*c, 1, 3, 2013);
    EXPECT_EQ(c->ageFromBirthday(1, 3, 2013), 13);
    EXPECT_FALSE(c->genderView().isHidden());
    choose(*c, 2, 3, 2013);
    EXPECT_EQ(c->ageFromBirthday(2, 3, 2013), 12);
    EXPECT_TRUE(c->genderView().isHidden());
    EXPECT_TRUE(c->doneButton().isEnabled()) << "a child confirms without a gender";
    // The day number 28 is greater than today's 1, but the earlier month means that this year's
    // birthday has passed, so the age is 13.
    choose(*c, 28, 2, 2013);
    EXPECT_EQ(c->ageFromBirthday(28, 2, 2013), 13);
    choose(*c, 0, 2, 2013);
    EXPECT_TRUE(c->genderView().isHidden()) << "an incomplete date hides the row";
}

TEST_F(AgeGenderQueryTest, ThirteenStoresTheDateAndGenderAndReportsThem) {
    auto c = gate(TODAY);
    choose(*c, 1, 3, 2013);
    // The row must be visible for this tap to land, since hit testing skips hidden views.
    tap(c->genderView().femaleButton());
    // The view keeps the gender as a number, 2 for female; the caller and the registry get it as
    // text.
    EXPECT_EQ(c->genderView().gender(), 2);
    // The two buttons act as a radio pair: the chosen one shows the on image and the other the off
    // image.
    EXPECT_EQ(c->genderView().femaleButton().image(qcs::ui::Button::Normal),
              "halverndata/images/agequery/agequery_radio_button_on");
    EXPECT_EQ(c->genderView().maleButton().image(qcs::ui::Button::Normal),
              "halverndata/images/agequery/agequery_radio_button_off");
    tap(c->doneButton());

    EXPECT_EQ(outcome.completed, 1);
    EXPECT_EQ(outcome.age, 13);
    // Year first, with month and day padded to two digits.
    EXPECT_EQ(outcome.dob, "2013-03-01");
    EXPECT_EQ(outcome.gender, "female");
    EXPECT_EQ(stored("dob"), "2013-03-01");
    EXPECT_EQ(stored("gender"), "female");
    EXPECT_EQ(analytics.events(),
              std::vector<std::string>{"dob_gender_result dob_gender_birth_date=2013-03-01 dob_gender_gender=female"})
        << "no advertising id while tracking is off";
}

TEST_F(AgeGenderQueryTest, TwelveStoresNothingAndReportsNothingButTheCallerGetsTheDate) {
    {
        util::RegistryAccessor accessor;
        // A neighbouring key in the same "id" object, to show that a child's result leaves the
        // rest of it in place.
        accessor.getRoot()["id"]["accountUUID"] = "kept";
    }
    auto c = gate(TODAY);
    // A gender chosen at 13, then a date that makes 12: the gender is dropped.
    choose(*c, 1, 3, 2013);
    tap(c->genderView().maleButton());
    choose(*c, 2, 3, 2013);
    EXPECT_TRUE(c->genderView().isHidden());
    tap(c->doneButton());

    // Below 13 the three receivers differ: the caller gets the age and the date with an empty
    // gender, the registry gets neither key, and the event is still sent with both of its fields
    // empty.
    EXPECT_EQ(outcome.completed, 1);
    EXPECT_EQ(outcome.age, 12);
    EXPECT_EQ(outcome.dob, "2013-03-02");
    EXPECT_EQ(outcome.gender, "");
    EXPECT_EQ(stored("dob"), std::nullopt);
    EXPECT_EQ(stored("gender"), std::nullopt);
    EXPECT_EQ(stored("accountUUID"), "kept");
    EXPECT_EQ(analytics.events(),
              std::vector<std::string>{"dob_gender_result dob_gender_birth_date= dob_gender_gender="});
}

TEST_F(AgeGenderQueryTest, TheAdvertisingIdGoesWithTheResultOnlyWhenTrackingIsAllowed) {
    lang::Ptr<pf::ScriptedDevicePlatform> platform(new pf::ScriptedDevicePlatform);
    platform->advertisingIdentifier = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    // The platform and the tracking switch are shared by the process, so both are put back at the
    // end for the tests that follow.
    pf::DevicePlatform::set(platform);
    struct Case {
        bool tracking;
        const char* expected;
    };
    for (const Case& k :
         {Case{false, "dob_gender_result dob_gender_birth_date=1990-05-07"},
          Case{true, "dob_gender_result adv_id=6D92078A-8246-4BA4-AE5B-76104861E7DC adv_tracking_allowed=true "
                     "dob_gender_birth_date=1990-05-07"}}) {
        qcs::ads::setAdvertisingTrackingEnabled(k.tracking);
        analytics.clear();
        // Both callbacks are empty here, so storing and reporting have to work without a caller.
        // The delegate is called directly, with no screen involved.
        delegate = std::make_shared<SAgeQueryDelegate>(nullptr, nullptr);
        delegate->onCompletedWithAge(35, "1990-05-07", 0);
        // For an adult without a gender the event leaves the gender field out, unlike a child's
        // event, which carries it empty.
        EXPECT_EQ(analytics.events(), std::vector<std::string>{k.expected});
        EXPECT_EQ(stored("gender"), "") << "no gender chosen is stored as empty";
    }
    qcs::ads::setAdvertisingTrackingEnabled(false);
    pf::DevicePlatform::set(nullptr);
}

TEST_F(AgeGenderQueryTest, ARegistryMemberOfAnotherKindIsLeftAloneAndTheGateStillReports) {
    {
        util::RegistryAccessor accessor;
        // With a string where an object is expected, the gate's keys have no place to go. The
        // write has to fail with a warning and without replacing the string.
        accessor.getRoot()["id"] = "someone else's";
    }
    // Made before the gate runs, so that the warning from the tap below is caught.
    testing_support::LogCapture log;
    auto c = gate(TODAY);
    choose(*c, 7, 5, 1990);
    tap(c->doneButton());
    EXPECT_EQ(outcome.completed, 1);
    EXPECT_TRUE(log.contains("", lang::log::LEVEL_WARNING, "Failed to write to registry: "));
    {
        util::RegistryAccessor accessor;
        EXPECT_EQ(accessor.getRoot()["id"].getString(), "someone else's");
    }
    // An assertion that stops the test, because the next line indexes the first event.
    ASSERT_EQ(analytics.events().size(), 1u);
    EXPECT_EQ(analytics.events()[0], "dob_gender_result dob_gender_birth_date=1990-05-07");
}

TEST_F(AgeGenderQueryTest, TheFacadeShowsTheOverlayReportsAndMayBeDroppedInItsCallback) {
    // Held by pointer so that the completion callback can destroy it while the tap that led there
    // is still being handled.
    auto query = std::make_unique<AgeGenderQuery>(true, "When were you born?");
    EXPECT_EQ(query->controller().titleLabel().text(), "When were you born?");
    query->show(
        [&](int age, const std::string& dob, const std::string& gender) {
            outcome.age = age, outcome.dob = dob, outcome.gender = gender, ++outcome.completed;
            query.reset();  // callers let the query go from their callback
        },
        [&] { ++outcome.cancelled; });
    EXPECT_EQ(analytics.events(), std::vector<std::string>{"dob_gender_prompt"});
    ASSERT_EQ(window->subviews().size(), 1u);
    // A shared copy, so the overlay can be looked at whatever the query does with it.
    const std::shared_ptr<qcs::ui::View> overlay = window->subviews()[0];
    EXPECT_EQ(overlay->backgroundColor(), 0x80000000u);
    // Fully transparent right after show, because the fade moves only with the window's clock.
    EXPECT_FLOAT_EQ(overlay->alpha(), 0);
    frames(10);
    EXPECT_FLOAT_EQ(overlay->alpha(), 1);

    SAgeQueryController& c = query->controller();
    // The facade takes the real date, so the expected year is worked out from today: row 1 is this
    // year and row 21 is twenty years back. A birthday on 1 January has passed on any day of the
    // year.
    const HalvernLoginUI::Date today = HalvernLoginUI::localToday();
    c.didSelectRow(c.dayPicker(), 1);
    c.didSelectRow(c.monthPicker(), 1);
    c.didSelectRow(c.yearPicker(), 21);  // twenty years back: over 13 whatever today is
    analytics.clear();
    tap(c.doneButton());
    // The controller was reached through the query, so c is not used from here on.
    EXPECT_EQ(query, nullptr);
    EXPECT_EQ(outcome.completed, 1);
    EXPECT_EQ(outcome.dob, std::to_string(today.year - 20) + "-01-01");
    EXPECT_EQ(outcome.gender, "");
    EXPECT_EQ(stored("dob"), outcome.dob);
    // The dismissal gets its frames before the window is checked.
    frames(10);
    EXPECT_TRUE(window->subviews().empty()) << "the screen is gone";
}

TEST_F(AgeGenderQueryTest, CloseCancelsAndANotCancellableGateHasNoCloseButton) {
    {
        // The block ends this query before the next one is made on the same window.
        AgeGenderQuery query(true, "");
        EXPECT_EQ(query.controller().titleLabel().text(), "Please enter your date of birth") << "an empty title";
        query.show([&](int, const std::string&, const std::string&) { ++outcome.completed; },
                   [&] { ++outcome.cancelled; });
        frames(10);
        EXPECT_FALSE(query.controller().closeButton().isHidden());
        tap(query.controller().closeButton());
        EXPECT_EQ(outcome.cancelled, 1);
        EXPECT_EQ(outcome.completed, 0);
        // The parentheses keep the comma inside the list from splitting the macro's arguments.
        EXPECT_EQ(analytics.events(), (std::vector<std::string>{"dob_gender_prompt", "dob_gender_cancel"}));
        EXPECT_FALSE(query.controller().isPresented());
    }
    AgeGenderQuery strict(false, "Date of birth");
    EXPECT_TRUE(strict.controller().closeButton().isHidden());
}

TEST_F(AgeGenderQueryTest, DroppingTheQueryWhileShownTakesTheScreenAwayWithoutCallbacks) {
    auto query = std::make_unique<AgeGenderQuery>(true, "x");
    query->show([&](int, const std::string&, const std::string&) { ++outcome.completed; },
                [&] { ++outcome.cancelled; });
    EXPECT_EQ(window->subviews().size(), 1u);
    // Dropped before a single frame has passed, while the fade-in is still at its start.
    query.reset();
    EXPECT_TRUE(window->subviews().empty());
    // Gives a completion that might still be waiting the time to arrive, so that the zero below
    // means something.
    frames(20);
    EXPECT_EQ(outcome.completed + outcome.cancelled, 0);
}

TEST_F(AgeGenderQueryTest, AnOpenWheelTakesTheTouchesUntilATapAwayClosesIt) {
    auto c = gate(TODAY);
    tap(c->dayButton());
    EXPECT_FALSE(c->dayPicker().isHidden());
    EXPECT_EQ(c->dayPicker().frame().width, c->dayButton().frame().width) << "the wheel takes its button's width";
    // The wheel is centred on its button in both directions; half a point of tolerance allows for
    // rounding.
    const qcs::ui::Rect b = c->dayButton().frame(), p = c->dayPicker().frame();
    EXPECT_NEAR(p.x + p.width / 2, b.x + b.width / 2, 0.5);
    EXPECT_NEAR(p.y + p.height / 2, b.y + b.height / 2, 0.5);
    // These parts can lie under an open wheel, so they take no touches until it closes.
    for (qcs::ui::View* v : std::initializer_list<qcs::ui::View*>{&c->doneButton(), &c->genderView(),
                                                                  &c->termsLabel(), &c->privacyLabel()})
        EXPECT_FALSE(v->isUserInteractionEnabled());

    // Another date button switches wheels.
    tap(c->monthButton());
    // One wheel is open at a time: opening the month's closes the day's.
    EXPECT_TRUE(c->dayPicker().isHidden());
    EXPECT_FALSE(c->monthPicker().isHidden());
    // A tap on the panel away from the buttons and wheels closes every wheel.
    const qcs::ui::Point corner = c->panel().toWindow({8, c->panel().frame().height - 8});
    tapAt(corner.x, corner.y);
    EXPECT_TRUE(c->monthPicker().isHidden());
    // Closing the wheel has to give the touches back, or the gate could no longer be confirmed.
    EXPECT_TRUE(c->doneButton().isUserInteractionEnabled());
    EXPECT_TRUE(c->termsLabel().isUserInteractionEnabled());
    // The open wheel lies over its button: a touch there is the wheel's,
    // and the panel's tap leaves it to the wheel.
    tap(c->dayButton());
    // The second tap hits the wheel and not the button beneath, so it does not work as a toggle.
    tap(c->dayButton());
    EXPECT_FALSE(c->dayPicker().isHidden());
}

TEST_F(AgeGenderQueryTest, AGenderRequiredHoldsTheDoneButtonFromThirteenOnly) {
    auto c = gate(TODAY);
    choose(*c, 7, 5, 1990);
    EXPECT_TRUE(c->doneButton().isEnabled()) << "a gender is optional at first";
    // The button has to react to the switch at once, with no new choice on a wheel.
    c->setRequiresGender(true);
    EXPECT_FALSE(c->doneButton().isEnabled());
    tap(c->genderView().maleButton());
    EXPECT_TRUE(c->doneButton().isEnabled());
    // The date now makes 12, so the requirement no longer applies, although it is still set.
    choose(*c, 2, 3, 2013);
    EXPECT_TRUE(c->doneButton().isEnabled()) << "no gender is asked of a child";
    // Switched off and on again with the child's date in place: setting the requirement must look
    // at the age too and not just disable the button.
    c->setRequiresGender(false);
    c->setRequiresGender(true);
    EXPECT_TRUE(c->doneButton().isEnabled());
}

TEST_F(AgeGenderQueryTest, ColoursReachTheirControls) {
    AgeGenderQuery query(true, "t");
    query.setTextColor(10, 20, 30, 255);
    query.setButtonTextColor(200, 100, 50, 255);
    query.setHighlightColor(1, 2, 3, 128);
    SAgeQueryController& c = query.controller();
    // The setters take red, green, blue and alpha, and the stored colour has alpha in the top
    // byte: 10, 20, 30, 255 becomes 0xFF0A141E.
    EXPECT_EQ(c.titleLabel().textColor(), 0xFF0A141Eu);
    EXPECT_EQ(c.genderView().titleLabel().textColor(), 0xFF0A141Eu);
    EXPECT_EQ(c.genderView().maleButton().titleColor(qcs::ui::Button::Normal), 0xFF0A141Eu);
    EXPECT_EQ(c.termsLabel().textColor(), 0xFF0A141Eu);
    EXPECT_EQ(c.doneButton().titleColor(qcs::ui::Button::Normal), 0xFFC86432u);
    // Disabled keeps the colour at half its alpha: 255 / 2 truncates to 127, which is 0x7F.
    EXPECT_EQ(c.doneButton().titleColor(qcs::ui::Button::Disabled), 0x7FC86432u);
    EXPECT_EQ(c.yearButton().titleColor(qcs::ui::Button::Normal), 0xFFC86432u);
    // The caller's own alpha is kept: 128 is 0x80.
    EXPECT_EQ(c.privacyLabel().highlightColor(), 0x80010203u);
}

// The layout numbers on the panel: (x, y, width, height) of each part.
struct Placed {
    qcs::ui::Rect title, day, gender, done, terms, privacy, close;
};

Placed placed(SAgeQueryController& c) {
    // Filled by position, so the order must follow the members of Placed; as all of them are
    // rectangles, a swap would still compile.
    return {c.titleLabel().frame(), c.dayButton().frame(),  c.genderView().frame(), c.doneButton().frame(),
            c.termsLabel().frame(), c.privacyLabel().frame(), c.closeButton().frame()};
}

TEST_F(AgeGenderQueryTest, ThePhoneLayoutPlacesEachPartByItsNumbers) {
    auto c = gate(TODAY);
    const qcs::ui::Rect panel = c->panel().frame();
    // On the 480 by 320 screen this is (480 - 300) / 2 = 90 and (320 - 300) / 2 = 10.
    EXPECT_EQ(panel, (qcs::ui::Rect{90, 10, 300, 300})) << "the panel is its image, centred";
    const Placed p = placed(*c);
    // The parts stack downwards from here: 114 + 34 = 148 for the date buttons, 148 + 26 + 8 = 182
    // for the gender row, 182 + 22 + 10 = 214 for done and 214 + 32 + 10 = 256 for the terms.
    EXPECT_EQ(p.title, (qcs::ui::Rect{0, 114, 300, 34}));
    // Three 70-point buttons 6 apart: (300 - 222) / 2 = 39.
    EXPECT_EQ(p.day, (qcs::ui::Rect{39, 148, 70, 26}));
    // Each button starts one width and one gap after the last: 39 + 70 + 6 = 115, then 115 + 76 =
    // 191.
    EXPECT_EQ(c->monthButton().frame().x, 115);
    EXPECT_EQ(c->yearButton().frame().x, 191);
    EXPECT_EQ(p.gender, (qcs::ui::Rect{0, 182, 300, 22}));
    // No date is chosen yet, so the gender row is hidden, but its height is still reserved.
    // Across, (300 - 96) / 2 = 102.
    EXPECT_EQ(p.done, (qcs::ui::Rect{102, 214, 96, 32})) << "below the row, hidden or not";
    EXPECT_EQ(p.terms.y, 256);
    EXPECT_EQ(p.privacy.y, p.terms.bottom() + 6);
    // The label's width depends on its text, so its centre is checked and not its left edge.
    EXPECT_NEAR(p.terms.x + p.terms.width / 2, 150, 0.5);
    // Measured from the panel's right edge: 300 - 30 - 6 = 264.
    EXPECT_EQ(p.close, (qcs::ui::Rect{264, 6, 30, 30}));
    // The close image sits in the button's top right corner.
    EXPECT_EQ(c->closeButton().imageRect(), (qcs::ui::Rect{12, 0, 18, 18}));
    // The date buttons' titles stand 10 points left of centre (right inset 20).
    const qcs::ui::Rect t = c->dayButton().titleRect();
    // An inset on one side moves the centre by half of it: 35 is the middle of the 70-point
    // button, and 20 / 2 = 10.
    EXPECT_NEAR(t.x + t.width / 2, 35 - 10, 0.5);

    // The gender row: title, male, female centred as one line, 10 apart.
    choose(*c, 7, 5, 1990);
    // The choice has just shown the gender row, so its parts are laid out before their frames are
    // read.
    window->layoutIfNeeded();
    qcs::SGenderView& g = c->genderView();
    const int content = g.computeSize();
    // The division is done in whole numbers before the conversion: a content of 181 would give 59
    // and not 59.5.
    EXPECT_EQ(g.titleLabel().frame().x, float((300 - content) / 2));
    EXPECT_EQ(g.maleButton().frame().x, g.titleLabel().frame().right() + 10);
    EXPECT_EQ(g.femaleButton().frame().x, g.maleButton().frame().right() + 10);
    // A gender button: 10 + radio 14 + title + 10, the title moved 8 right.
    const qcs::ui::Rect image = g.maleButton().imageRect(), title = g.maleButton().titleRect();
    // The width does not count the title's shift of 8, which comes out of the right margin: the
    // title starts at 32 and ends 2 points before the button's edge.
    EXPECT_EQ(g.maleButton().frame().width, 10 + 14 + title.width + 10);
    EXPECT_EQ(image.x, 10);
    EXPECT_EQ(title.x, 10 + 14 + 8);
}

TEST_F(AgeGenderQueryTest, OnATabletEveryNumberIsHalfAgainTruncated) {
    // The screen has to be set before the gate is made, and the fixture's phone-sized window
    // replaced, because the gate takes its numbers and its place from them.
    useScreen(qcs::ui::Screen::Tablet);
    window = std::make_shared<qcs::ui::Window>(qcs::ui::Rect{0, 0, 1024, 768});
    qcs::ui::KeyWindow::set(window);
    auto c = gate(TODAY);
    const SAgeQueryLayout& l = SAgeQueryLayout::current();
    struct Number {
        int value, expected;
    };
    // Each is the phone's number times one and a half: the title's top 114 gives 171, its height
    // 34 gives 51 and the close button's 30 gives 45.
    for (const Number& n : {Number{l.genderButtonTitleInset, 12}, Number{l.genderButtonContentInset, 15},
                            Number{l.fontSize, 18}, Number{l.genderRowHeight, 33}, Number{l.genderRowSpacing, 15},
                            Number{l.dateButtonTitleInset, 30}, Number{l.doneFontSize, 27},
                            Number{l.closeButtonSize, 45}, Number{l.titleTop, 171}, Number{l.titleHeight, 51},
                            Number{l.dateButtonGap, 9}, Number{l.gapBelowDateButtons, 12},
                            Number{l.gapAboveDone, 15}, Number{l.gapAboveTerms, 15}, Number{l.gapAbovePrivacy, 9},
                            Number{l.closeButtonMargin, 9}})
        EXPECT_EQ(n.value, n.expected);
    const Placed p = placed(*c);
    EXPECT_EQ(p.title, (qcs::ui::Rect{0, 171, 300, 51}));
    // The title ends at 171 + 51 = 222. Images keep their own sizes, so the date buttons are still
    // 26 high and the panel 300 wide, and just the gaps and rows grow.
    EXPECT_EQ(p.day.y, 222);
    EXPECT_EQ(p.gender, (qcs::ui::Rect{0, 222 + 26 + 12, 300, 33}));
    // From the right edge again, now with the larger button and margin: 300 - 45 - 9 = 246.
    EXPECT_EQ(p.close, (qcs::ui::Rect{300 - 45 - 9, 9, 45, 45}));
    EXPECT_EQ(c->titleLabel().fontSize(), 18);
    EXPECT_EQ(c->doneButton().titleLabel().fontSize(), 27);

    // Scaled once for the process: a second gate does not scale again.
    auto again = gate(TODAY);
    // A second scaling would have turned 171 into 256.
    EXPECT_EQ(SAgeQueryLayout::current().titleTop, 171);
}

}  // namespace
