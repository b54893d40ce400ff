#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/loginui/HalvernLoginUI.h"
#include "cloud/loginui/ImageView.h"
#include "cloud/loginui/Label.h"
#include "cloud/loginui/Picker.h"
#include "cloud/loginui/SAgeQueryControllerDelegate.h"
#include "cloud/loginui/SGenderView.h"
#include "cloud/loginui/SLinkLabel.h"
#include "cloud/loginui/StateImageButton.h"
#include "cloud/loginui/ViewController.h"

namespace qcs {

// The age gate's screen: a panel with a question, three date buttons that
// open a wheel each (day, month, year), the gender row (from 13 years), a
// done button, links to the terms and the privacy policy and a close
// button. Done confirms a real date that is not in the future; close
// cancels. Both take the screen away before they tell the delegate. Shown
// in ui::KeyWindow. Main thread only.
class SAgeQueryController : public ui::ViewController, public std::enable_shared_from_this<SAgeQueryController> {
public:
    struct DateOfBirth {
        int32_t day = 0;  // 0: not chosen
        int32_t month = 0;
        int32_t year = 0;
    };
    using Today = HalvernLoginUI::Today;

    // Builds the screen; today gives the local date the age is reckoned by
    // (empty: the device's).
    static std::shared_ptr<SAgeQueryController> create(Today today = {});
    ~SAgeQueryController() override;

    // Shows the screen in the key window: opaque over everything, or as an
    // overlay over a half-dark veil that fades in.
    void present(bool opaque);
    void dismiss();
    // Takes the screen away at once (its owner goes).
    void dismissNow();
    bool isPresented() const;

    void setDelegate(SAgeQueryControllerDelegate* delegate) { m_delegate = delegate; }
    SAgeQueryControllerDelegate* delegate() const { return m_delegate; }
    void setCancellable(bool cancellable);
    // Null or empty keeps the current title.
    void setTitleText(const char* utf8);
    void setTextColor(uint32_t argb);
    void setButtonTextColor(uint32_t argb);
    void setHighlightColor(uint32_t argb);
    void setRequiresGender(bool required);
    void onGenderChanged(int gender);

    // A date button pressed: its wheel opens or closes, the others close.
    void buttonTapped(ui::Button& sender);
    void togglePicker(ui::Picker& picker, ui::Button& button);
    // The panel tapped while a wheel is open: every wheel closes.
    void handleTap();
    // Whether the panel's tap recogniser takes a touch.
    bool shouldReceiveTouch(const ui::Touch& touch) const;

    // The wheels' contents (row 0 empty in each).
    int numberOfRows(const ui::Picker& picker) const;
    std::string titleForRow(const ui::Picker& picker, int row) const;
    void didSelectRow(ui::Picker& picker, int row);

    // A real date that is not after today.
    bool validateBirthday(int32_t day, int32_t month, int32_t year) const;
    // Full years from the date to today.
    int32_t ageFromBirthday(int32_t day, int32_t month, int32_t year) const;

    void doneButtonTapped();
    void closeButtonTapped();
    void doLayout();

    // The screen's parts (tests and the layout).
    const DateOfBirth& dateOfBirth() const { return m_dob; }
    int32_t currentYear() const { return m_currentYear; }
    bool requiresGender() const { return m_requiresGender; }
    ui::ImageView& panel() const { return *m_background; }
    ui::Label& titleLabel() const { return *m_titleLabel; }
    ui::StateImageButton& dayButton() const { return *m_dayButton; }
    ui::StateImageButton& monthButton() const { return *m_monthButton; }
    ui::StateImageButton& yearButton() const { return *m_yearButton; }
    ui::Picker& dayPicker() const { return *m_dayPicker; }
    ui::Picker& monthPicker() const { return *m_monthPicker; }
    ui::Picker& yearPicker() const { return *m_yearPicker; }
    SGenderView& genderView() const { return *m_genderView; }
    ui::StateImageButton& doneButton() const { return *m_doneButton; }
    SLinkLabel& termsLabel() const { return *m_tosLabel; }
    SLinkLabel& privacyLabel() const { return *m_ppLabel; }
    ui::StateImageButton& closeButton() const { return *m_closeButton; }

private:
    explicit SAgeQueryController(Today today);
    void init();
    std::shared_ptr<ui::Picker> createStyledPicker();
    void pickersChanged();
    void updateControls();

    std::shared_ptr<ui::ImageView> m_background;
    std::shared_ptr<ui::Label> m_titleLabel;
    std::shared_ptr<ui::StateImageButton> m_dayButton, m_monthButton, m_yearButton;
    std::shared_ptr<ui::Picker> m_dayPicker, m_monthPicker, m_yearPicker;
    std::vector<std::string> m_monthArray;
    int32_t m_currentYear = 0;
    DateOfBirth m_dob;
    std::shared_ptr<SGenderView> m_genderView;
    std::shared_ptr<ui::StateImageButton> m_doneButton;
    std::shared_ptr<SLinkLabel> m_tosLabel, m_ppLabel;
    std::shared_ptr<ui::StateImageButton> m_closeButton;
    SAgeQueryControllerDelegate* m_delegate = nullptr;
    bool m_opaque = false;
    bool m_requiresGender = false;

    Today m_today;
    // The veil the overlay form shows the screen on; null when not shown.
    std::shared_ptr<ui::View> m_overlay;
};

}  // namespace qcs
