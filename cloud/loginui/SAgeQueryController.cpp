/*
 * Shows a panel that asks for a date of birth and, from 13 years up, a gender, and reports the
 * result to a delegate. Date buttons open wheels; a turned wheel goes through didSelectRow() into
 * m_dob, and updateControls() then decides whether the gender view shows and the done button
 * works. Row 0 of a wheel and a 0 in m_dob both mean "not chosen". present() hangs the view
 * straight into the key window or into a fading veil, with m_opaque and m_overlay keeping track,
 * and both ways of ending dismiss the view before they call m_delegate.
 */
#include "cloud/loginui/SAgeQueryController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/PixelImage.h"
#include "cloud/loginui/SAgeQueryLayout.h"
#include "cloud/loginui/SBaseView.h"
#include "cloud/loginui/SUtils.h"
#include "cloud/loginui/TapRecognizer.h"
#include "engine/Settings.h"
#include "engine/lang/Log.h"

namespace qcs {

namespace {

// The overlay's veil and how long it takes to come and go.
constexpr uint32_t VEIL = 0x80000000u;
constexpr float FADE_SECONDS = 0.3f;
// A panel whose image is missing still needs room for its controls.
constexpr float FALLBACK_PANEL_WIDTH = 320;
constexpr float FALLBACK_PANEL_HEIGHT = 300;
constexpr uint32_t FALLBACK_PANEL_COLOUR = 0xFF2A3440u;
constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;

std::string dayPlaceholder() { return localizedString("quilm_id_date_field_day", "Day"); }
std::string monthPlaceholder() { return localizedString("quilm_id_date_field_month", "Month"); }
std::string yearPlaceholder() { return localizedString("quilm_id_date_field_year", "Year"); }

ui::Rect rounded(const ui::Rect& r) { return r.integral(); }

// Whether view is one of the given views or lies inside one.
bool within(const ui::View* view, std::initializer_list<const ui::View*> roots) {
    // Climbs from the view to the top of its tree, so a touch on a part inside a wheel counts as
    // one on the wheel. A null view is within nothing.
    for (; view; view = view->superview())
        for (const ui::View* root : roots)
            if (view == root) return true;
    return false;
}

// Halves only the top byte, rounding down, and keeps the colour: 0xFF000000 becomes 0x7F000000.
uint32_t halfAlpha(uint32_t argb) { return (argb & 0x00FFFFFFu) | (((argb >> 24) / 2) << 24); }

}  // namespace

// init() runs apart from the constructor because it needs weak_from_this(), which yields nothing
// until a shared_ptr owns the object.
std::shared_ptr<SAgeQueryController> SAgeQueryController::create(Today today) {
    std::shared_ptr<SAgeQueryController> controller(new SAgeQueryController(std::move(today)));
    controller->init();
    return controller;
}

// The layout handler holds a plain pointer to this controller, which is why the destructor takes
// the view off the screen. Without a clock of the caller's the local date is used.
SAgeQueryController::SAgeQueryController(Today today)
    : ui::ViewController(std::make_shared<SBaseView>([this] { doLayout(); })),
      m_today(today ? std::move(today) : Today(&HalvernLoginUI::localToday)) {}

SAgeQueryController::~SAgeQueryController() {
    // The view's layout handler knows this controller: it must not stay on screen.
    dismissNow();
}

void SAgeQueryController::init() {
    SAgeQueryLayout::scaleOnce();
    const SAgeQueryLayout& l = SAgeQueryLayout::current();
    // The controller owns the controls made below, so their callbacks hold it weakly: a shared
    // pointer in them would be a cycle that keeps both alive for good.
    std::weak_ptr<SAgeQueryController> weak = weak_from_this();

    m_titleLabel = std::make_shared<ui::Label>();
    m_titleLabel->setText(localizedString("quilm_id_age_gender_title", "Please enter your date of birth"));
    m_titleLabel->setTextColor(WHITE);
    m_titleLabel->setFont("OpenSans", l.fontSize);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setAlignment(ui::Label::AlignCenter);

    m_genderView = std::make_shared<SGenderView>([weak](int gender) {
        if (auto self = weak.lock()) self->onGenderChanged(gender);
    });

    // Both must be set before the wheels are filled, as numberOfRows() and titleForRow() read
    // them. The year stays fixed from here on for the year wheel, while the checks of a date ask
    // m_today() afresh each time.
    m_currentYear = m_today().year;
    m_monthArray = SUtils::monthArray();

    auto dateButton = [&](const std::string& placeholder) {
        auto button = std::make_shared<ui::StateImageButton>();
        button->titleLabel().setFont("OpenSans", l.fontSize);
        button->setBackgroundImage(ui::Button::Normal, SAgeQueryLayout::imagePath("agequery_dmy_button"));
        button->setTitleEdgeInsets({0, 0, 0, float(l.dateButtonTitleInset)});
        button->setTitleColor(ui::Button::Normal, BLACK);
        button->setTitle(placeholder);
        button->setAction([weak](ui::Button& sender) {
            if (auto self = weak.lock()) self->buttonTapped(sender);
        });
        return button;
    };
    m_dayButton = dateButton(dayPlaceholder());
    m_monthButton = dateButton(monthPlaceholder());
    m_yearButton = dateButton(yearPlaceholder());

    m_dayPicker = createStyledPicker();
    m_monthPicker = createStyledPicker();
    m_yearPicker = createStyledPicker();
    // The rows are filled only after all three members are assigned, because numberOfRows() and
    // titleForRow() tell the wheels apart by address.
    for (ui::Picker* picker : {m_dayPicker.get(), m_monthPicker.get(), m_yearPicker.get()}) {
        std::vector<std::string> rows;
        for (int r = 0; r < numberOfRows(*picker); ++r) rows.push_back(titleForRow(*picker, r));
        picker->setComponents({rows});
    }

    m_doneButton = std::make_shared<ui::StateImageButton>();
    const std::string doneImage = SAgeQueryLayout::imagePath("agequery_done_button");
    m_doneButton->setBackgroundImage(ui::Button::Normal, doneImage);
    // The disabled look: the same shape, darkened to half.
    if (auto image = ui::PixelImage::fromBundle(doneImage))
        m_doneButton->setBackgroundImage(ui::Button::Disabled, image->tinted(0.5f));
    m_doneButton->setBackgroundImage(ui::Button::Highlighted, SAgeQueryLayout::imagePath("agequery_done_button_down"));
    m_doneButton->setTitle(localizedString("quilm_id_done", "DONE"));
    // Stays off until updateControls() finds an acceptable date.
    m_doneButton->setEnabled(false);
    m_doneButton->titleLabel().setFont("OpenSans-CondensedBold", l.doneFontSize);
    m_doneButton->setTitleColor(ui::Button::Normal, BLACK);
    m_doneButton->setTitleColor(ui::Button::Disabled, halfAlpha(BLACK));
    m_doneButton->setAction([weak](ui::Button&) {
        if (auto self = weak.lock()) self->doneButtonTapped();
    });
    // Sized once the images, title and font are set: doLayout() keeps the size found here and only
    // moves the button.
    m_doneButton->sizeToFit();

    auto link = [&](const char* url, const char* key, const char* fallback) {
        auto label = std::make_shared<SLinkLabel>(url);
        label->setText(localizedString(key, fallback));
        label->setTextColor(WHITE);
        label->setFont("OpenSans", l.fontSize);
        label->sizeToFit();
        return label;
    };
    m_tosLabel = link(settings::kAgeGateTermsURL, "quilm_id_terms_of_service", "Terms of Service");
    m_ppLabel = link(settings::kAgeGatePrivacyURL, "quilm_id_privacy_policy", "Privacy Policy");

    m_closeButton = std::make_shared<ui::StateImageButton>();
    const std::string closeImage = SAgeQueryLayout::imagePath("agequery_close_button");
    m_closeButton->setImage(ui::Button::Normal, closeImage);
    // Pins the image to the button's top right corner.
    const ui::Size close = ui::PixelImage::bundleImageSize(closeImage);
    const float side = float(l.closeButtonSize);
    // With a side of 44 and an image 20 by 20, both insets are 24, which leaves just 20 by 20 in
    // the corner. The button keeps its full side as touch area.
    m_closeButton->setImageEdgeInsets({0, side - close.width, side - close.height, 0});
    m_closeButton->setAction([weak](ui::Button&) {
        if (auto self = weak.lock()) self->closeButtonTapped();
    });

    m_genderView->setHidden(true);
    for (ui::Picker* picker : {m_dayPicker.get(), m_monthPicker.get(), m_yearPicker.get()}) picker->setHidden(true);

    m_background = std::make_shared<ui::ImageView>();
    const std::string panelImage = SAgeQueryLayout::imagePath("agequery_background");
    m_background->setImageName(panelImage);
    m_background->setUserInteractionEnabled(true);
    ui::Size panel = ui::PixelImage::bundleImageSize(panelImage);
    if (panel.width <= 0 || panel.height <= 0) {
        // The fallback measures are meant for a font size of 12 and grow with it: at 18 the panel
        // is 480 by 450.
        panel = {std::floor(FALLBACK_PANEL_WIDTH * float(l.fontSize) / 12),
                 std::floor(FALLBACK_PANEL_HEIGHT * float(l.fontSize) / 12)};
        m_background->setBackgroundColor(FALLBACK_PANEL_COLOUR);
    }
    // Sets the panel's size for good; doLayout() reads it back and changes only the position.
    m_background->setFrame({0, 0, panel.width, panel.height});
    auto tap = std::make_shared<ui::TapRecognizer>([weak](ui::TapRecognizer&) {
        if (auto self = weak.lock()) self->handleTap();
    });
    tap->shouldReceiveTouch = [weak](const ui::Touch& touch) {
        auto self = weak.lock();
        return self && self->shouldReceiveTouch(touch);
    };
    m_background->addGestureRecognizer(tap);
    // The wheels come last so that an open one lies above the other controls of the panel.
    for (const std::shared_ptr<ui::View>& v :
         std::initializer_list<std::shared_ptr<ui::View>>{m_titleLabel, m_dayButton, m_monthButton, m_yearButton,
                                                          m_doneButton, m_genderView, m_tosLabel, m_ppLabel,
                                                          m_closeButton, m_dayPicker, m_monthPicker, m_yearPicker})
        m_background->addSubview(v);
    view()->addSubview(m_background);
}

std::shared_ptr<ui::Picker> SAgeQueryController::createStyledPicker() {
    const SAgeQueryLayout& l = SAgeQueryLayout::current();
    // The width is 0 until togglePicker() gives the wheel that of its button. The height lasts: 5
    // visible rows of 30 make 150.
    auto picker = std::make_shared<ui::Picker>(
        ui::Rect{0, 0, 0, float(l.pickerRowHeight * l.pickerVisibleRows)});
    picker->setRowHeight(float(l.pickerRowHeight));
    picker->setFont("OpenSans", l.fontSize);
    picker->setBackgroundColor(WHITE);
    std::weak_ptr<SAgeQueryController> weak = weak_from_this();
    picker->onSelect = [weak](ui::Picker& p, size_t, int row) {
        if (auto self = weak.lock()) self->didSelectRow(p, row);
    };
    return picker;
}

// ---- presentation

void SAgeQueryController::present(bool opaque) {
    std::shared_ptr<ui::Window> window = ui::KeyWindow::get();
    if (!window) {
        lang::log::write("UI", __FILE__, __func__, __LINE__, lang::log::LEVEL_WARNING,
                         "The age gate has no window to appear in");
        return;
    }
    // Ends an earlier presentation, a veil still fading out included, before the view gets a new
    // parent. It comes after the window check, so a call without a window leaves what is on screen
    // alone.
    dismissNow();
    m_opaque = opaque;
    if (opaque) {
        view()->setFrame(window->bounds());
        window->addSubview(view());
    } else {
        // The view hangs inside the veil, so animating the veil's alpha from 0 to 1 fades both in
        // together.
        m_overlay = std::make_shared<ui::View>(window->bounds());
        m_overlay->setBackgroundColor(VEIL);
        view()->setFrame(m_overlay->bounds());
        m_overlay->addSubview(view());
        m_overlay->setAlpha(0);
        window->addSubview(m_overlay);
        window->tweens().animate(m_overlay, FADE_SECONDS, {std::nullopt, 1.0f});
    }
    view()->setNeedsLayout();
}

void SAgeQueryController::dismiss() {
    // An opaque view goes at once, without a fade. The same branch takes a second call made during
    // a fade, when m_overlay is already empty: it pulls the view out of the fading veil.
    if (m_opaque || !m_overlay) {
        view()->removeFromSuperview();
        return;
    }
    // Moving the pointer out empties m_overlay, so isPresented() is false from here on although
    // the veil is still fading.
    std::shared_ptr<ui::View> overlay = std::move(m_overlay);
    // Fading out, it takes no more touches.
    overlay->setUserInteractionEnabled(false);
    std::shared_ptr<ui::Window> window = ui::KeyWindow::get();
    if (!window) {
        overlay->removeFromSuperview();
        return;
    }
    // Held weakly, so the end of the animation does nothing if the veil is gone by then.
    std::weak_ptr<ui::View> weakOverlay = overlay;
    window->tweens().animate(overlay, FADE_SECONDS, {std::nullopt, 0.0f}, [weakOverlay](bool) {
        if (auto o = weakOverlay.lock()) o->removeFromSuperview();
    });
}

void SAgeQueryController::dismissNow() {
    if (m_overlay) {
        // The animation is cancelled while m_overlay still names the veil, which the reset below
        // ends.
        if (auto window = ui::KeyWindow::get()) window->tweens().cancel(m_overlay.get());
        m_overlay->removeFromSuperview();
        m_overlay.reset();
    }
    // A fading veil from an earlier dismissal keeps the view until it goes.
    if (ui::View* parent = view()->superview()) {
        // After dismiss() m_overlay no longer names the fading veil, but the view's parent still
        // leads to it, so the veil is removed from there. A parent that is the window itself means
        // an opaque presentation, where only the view has to go.
        if (auto window = ui::KeyWindow::get(); window && parent != window.get()) parent->removeFromSuperview();
    }
    view()->removeFromSuperview();
}

bool SAgeQueryController::isPresented() const {
    // An opaque presentation has no veil and is judged by whether the view has a parent. Otherwise
    // m_overlay decides, so a screen that is fading out no longer counts.
    return m_opaque ? view()->superview() != nullptr : m_overlay != nullptr;
}

// ---- settings of the screen

void SAgeQueryController::setCancellable(bool cancellable) { m_closeButton->setHidden(!cancellable); }

void SAgeQueryController::setTitleText(const char* utf8) {
    // Null or an empty text keeps the title that is there.
    if (utf8 && *utf8) m_titleLabel->setText(utf8);
}

void SAgeQueryController::setTextColor(uint32_t argb) {
    m_titleLabel->setTextColor(argb);
    m_genderView->setTextColor(argb);
    m_tosLabel->setTextColor(argb);
    m_ppLabel->setTextColor(argb);
}

void SAgeQueryController::setButtonTextColor(uint32_t argb) {
    m_doneButton->setTitleColor(ui::Button::Normal, argb);
    // Follows the normal colour at half its alpha, as init() sets it up for black.
    m_doneButton->setTitleColor(ui::Button::Disabled, halfAlpha(argb));
    for (ui::StateImageButton* b : {m_dayButton.get(), m_monthButton.get(), m_yearButton.get()})
        b->setTitleColor(ui::Button::Normal, argb);
}

void SAgeQueryController::setHighlightColor(uint32_t argb) {
    m_tosLabel->setHighlightColor(argb);
    m_ppLabel->setHighlightColor(argb);
}

void SAgeQueryController::setRequiresGender(bool required) {
    if (required == m_requiresGender) return;
    m_requiresGender = required;
    onGenderChanged(m_genderView->gender());
}

void SAgeQueryController::onGenderChanged(int) {
    // The done button follows the same rule as after a date change, so that
    // a player under 13 (who is asked no gender) can still confirm.
    if (!m_requiresGender) return;
    updateControls();
}

// ---- wheels

void SAgeQueryController::buttonTapped(ui::Button& sender) {
    struct Pair {
        ui::StateImageButton* button;
        ui::Picker* picker;
    };
    const Pair pairs[] = {{m_dayButton.get(), m_dayPicker.get()},
                          {m_monthButton.get(), m_monthPicker.get()},
                          {m_yearButton.get(), m_yearPicker.get()}};
    // Switches the tapped button's wheel and hides the two others, so at most one is open
    // afterwards.
    for (const Pair& p : pairs)
        if (p.button == &sender) {
            togglePicker(*p.picker, *p.button);
            for (const Pair& other : pairs)
                if (other.picker != p.picker) other.picker->setHidden(true);
        }
    // Comes after all the switching, as it looks at which wheels are hidden.
    pickersChanged();
}

void SAgeQueryController::togglePicker(ui::Picker& picker, ui::Button& button) {
    if (picker.isHidden()) {
        const ui::Rect b = button.frame();
        const float h = picker.frame().height;
        // Centres the wheel on its button and gives it the button's width. A button at y 100 with
        // height 30 and a wheel 150 high give 100 + 15 - 75 = 40. The position is taken anew at
        // each opening, since the buttons move when their titles change.
        picker.setFrame(rounded({b.x, b.y + b.height / 2 - h / 2, b.width, h}));
    }
    picker.setHidden(!picker.isHidden());
}

void SAgeQueryController::pickersChanged() {
    // While a wheel is open, the gender view, the done button and the links take no touches. The
    // date buttons stay live so that a player can go straight from one wheel to another.
    const bool closed = m_dayPicker->isHidden() && m_monthPicker->isHidden() && m_yearPicker->isHidden();
    for (ui::View* v : std::initializer_list<ui::View*>{m_genderView.get(), m_doneButton.get(), m_tosLabel.get(),
                                                        m_ppLabel.get()})
        v->setUserInteractionEnabled(closed);
}

void SAgeQueryController::handleTap() {
    for (ui::Picker* picker : {m_dayPicker.get(), m_monthPicker.get(), m_yearPicker.get()}) picker->setHidden(true);
    pickersChanged();
}

bool SAgeQueryController::shouldReceiveTouch(const ui::Touch& touch) const {
    // With every wheel closed there is nothing for a tap to close, and the recognizer is given no
    // touch.
    const bool open = !m_dayPicker->isHidden() || !m_monthPicker->isHidden() || !m_yearPicker->isHidden();
    // A touch on a wheel turns it, one on a date button switches wheels:
    // neither is a tap away from them.
    return open && !within(touch.view, {m_dayPicker.get(), m_monthPicker.get(), m_yearPicker.get(),
                                        m_dayButton.get(), m_monthButton.get(), m_yearButton.get()});
}

int SAgeQueryController::numberOfRows(const ui::Picker& picker) const {
    // Row 0 is the blank "not chosen" row, so 31 days make 32 rows and the months have one row
    // more than names.
    if (&picker == m_dayPicker.get()) return 32;
    if (&picker == m_monthPicker.get()) return int(m_monthArray.size()) + 1;
    // The list runs from the current year down to 1900: in 2024 there are 126 rows, row 1 being
    // 2024 and row 125 being 1900. The minimum of 1 keeps the blank row when the clock stands at a
    // very early year.
    if (&picker == m_yearPicker.get()) return std::max(m_currentYear - 1898, 1);
    return 0;
}

std::string SAgeQueryController::titleForRow(const ui::Picker& picker, int row) const {
    // The blank row and a row out of range both have an empty title. For the months this also
    // guards the index below, which is one less than the row.
    if (row <= 0 || row >= numberOfRows(picker)) return "";
    if (&picker == m_monthPicker.get()) return m_monthArray[size_t(row - 1)];
    // Years count backwards from the current one: in 2024, row 1 is 2024 and row 25 is 2000. A day
    // is its row number.
    const int value = &picker == m_yearPicker.get() ? m_currentYear - row + 1 : row;
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

void SAgeQueryController::didSelectRow(ui::Picker& picker, int row) {
    if (row < 0 || row >= numberOfRows(picker)) return;
    if (&picker == m_dayPicker.get()) {
        // Going back to row 0 stores 0 and brings the placeholder back, so a choice can be undone;
        // month and year work alike.
        m_dob.day = row;
        m_dayButton->setTitle(row ? titleForRow(picker, row) : dayPlaceholder());
    } else if (&picker == m_monthPicker.get()) {
        m_dob.month = row;
        m_monthButton->setTitle(row ? titleForRow(picker, row) : monthPlaceholder());
    } else if (&picker == m_yearPicker.get()) {
        // The same reckoning as in titleForRow(), so the stored year is the one the wheel shows.
        m_dob.year = row ? m_currentYear - row + 1 : 0;
        m_yearButton->setTitle(row ? titleForRow(picker, row) : yearPlaceholder());
    } else {
        return;
    }
    updateControls();
    // The new title can change the button's width, and doLayout() then has to spread the three
    // buttons again.
    view()->setNeedsLayout();
}

void SAgeQueryController::updateControls() {
    const bool complete = m_dob.day && m_dob.month && m_dob.year;
    // An incomplete date counts as age 0, which keeps the gender view hidden and lets no gender be
    // missed.
    const int32_t age = complete ? ageFromBirthday(m_dob.day, m_dob.month, m_dob.year) : 0;
    m_genderView->setHidden(!complete || age < 13);
    const bool genderMissing = age >= 13 && m_requiresGender && m_genderView->gender() == SGenderView::None;
    // The gender holds up the done button only when it is required, the age is 13 or more and none
    // is picked yet.
    m_doneButton->setEnabled(validateBirthday(m_dob.day, m_dob.month, m_dob.year) && !genderMissing);
}

// ---- dates

bool SAgeQueryController::validateBirthday(int32_t day, int32_t month, int32_t year) const {
    if (!HalvernLoginUI::isValidDate(day, month, year)) return false;
    // Today is accepted, a later date is not; both by the local calendar,
    // the one the age is reckoned by.
    const HalvernLoginUI::Date t = m_today();
    // Decided by the first part that differs, so a later part cannot overrule an earlier one. If
    // today is 2024-05-10, then 2024-04-30 passes although 30 is more than 10, and 2024-05-11 does
    // not.
    if (year != t.year) return year < t.year;
    if (month != t.month) return month < t.month;
    return day <= t.day;
}

int32_t SAgeQueryController::ageFromBirthday(int32_t day, int32_t month, int32_t year) const {
    const HalvernLoginUI::Date t = m_today();
    // Reckoned in 64 bits, so that the difference of two extreme years cannot overflow, and
    // clamped on return.
    int64_t age = int64_t(t.year) - int64_t(year);
    // A birthday still to come this year takes one off: born 2011-05-11, on 2024-05-10 the age is
    // 13 - 1 = 12. Someone born on 29 February turns a year older on 1 March in a common year.
    if (t.month < month || (t.month == month && t.day < day)) --age;
    return int32_t(std::clamp<int64_t>(age, INT32_MIN, INT32_MAX));
}

// ---- ending

void SAgeQueryController::doneButtonTapped() {
    // Checked again by the clock of this moment, as the button's state dates from the last
    // updateControls().
    if (!validateBirthday(m_dob.day, m_dob.month, m_dob.year)) return;
    // The delegate's callbacks may let the owner go, and this with it.
    std::shared_ptr<SAgeQueryController> keep = shared_from_this();
    const int32_t age = ageFromBirthday(m_dob.day, m_dob.month, m_dob.year);
    // Below 13 the delegate gets 0, even if a gender was picked before the date was changed.
    const int32_t gender = age >= 13 ? m_genderView->gender() : 0;
    char text[32];
    // Padded with zeros: 3 May 2011 becomes "2011-05-03". The text lives on the stack, so the
    // delegate can use the pointer only during the call.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", m_dob.year, m_dob.month, m_dob.day);
    // Dismissed before the delegate is told, so that its callback finds isPresented() false and
    // may present the screen again.
    dismiss();
    if (m_delegate) m_delegate->onCompletedWithAge(age, text, gender);
}

void SAgeQueryController::closeButtonTapped() {
    // As with the done button, the callback may drop the last other owner of this controller.
    std::shared_ptr<SAgeQueryController> keep = shared_from_this();
    dismiss();
    if (m_delegate) m_delegate->onCancelled();
}

// ---- layout

void SAgeQueryController::doLayout() {
    const SAgeQueryLayout& l = SAgeQueryLayout::current();
    const ui::Rect bounds = view()->bounds();
    const ui::Rect p = m_background->frame();
    // Only the panel is placed in the view's coordinates. What follows is placed inside the panel,
    // from its own top left corner and across its width W.
    m_background->setFrame(rounded({(bounds.width - p.width) / 2, (bounds.height - p.height) / 2, p.width, p.height}));
    const float W = p.width;

    m_titleLabel->setFrame(rounded({0, float(l.titleTop), W, float(l.titleHeight)}));

    // Adds up the row of date buttons to centre it. Widths of 80, 100 and 90 with gaps of 10 make
    // 290; in a panel 320 wide the row starts at 15, and the buttons stand at 15, 105 and 215.
    float total = 2.0f * float(l.dateButtonGap);
    for (ui::StateImageButton* b : {m_dayButton.get(), m_monthButton.get(), m_yearButton.get()}) {
        b->sizeToFit();
        total += b->frame().width;
    }
    float x = std::trunc((W - total) / 2);
    const float top = m_titleLabel->frame().bottom();
    float datesBottom = top;
    for (ui::StateImageButton* b : {m_dayButton.get(), m_monthButton.get(), m_yearButton.get()}) {
        const ui::Rect f = b->frame();
        b->setFrame(rounded({x, top, f.width, f.height}));
        x += f.width + float(l.dateButtonGap);
        // The tallest button decides where the next row begins.
        datesBottom = std::max(datesBottom, b->frame().bottom());
    }

    // The row keeps its place while the gender view is hidden, so the controls below do not jump
    // when it appears.
    m_genderView->setFrame(rounded({0, datesBottom + float(l.gapBelowDateButtons), W, float(l.genderRowHeight)}));
    m_genderView->setNeedsLayout();

    auto centred = [W](ui::View& v, float y) {
        const ui::Rect f = v.frame();
        v.setFrame(rounded({(W - f.width) / 2, y, f.width, f.height}));
    };
    // Each of these three hangs from the bottom edge of the one before it, so they have to be
    // placed in this order.
    centred(*m_doneButton, m_genderView->frame().bottom() + float(l.gapAboveDone));
    centred(*m_tosLabel, m_doneButton->frame().bottom() + float(l.gapAboveTerms));
    centred(*m_ppLabel, m_tosLabel->frame().bottom() + float(l.gapAbovePrivacy));

    const float side = float(l.closeButtonSize);
    // Measured from the right edge: a side of 44 and a margin of 8 in a panel 320 wide put the
    // button at x 268, y 8.
    m_closeButton->setFrame(rounded({W - side - float(l.closeButtonMargin), float(l.closeButtonMargin), side, side}));
}

}  // namespace qcs
