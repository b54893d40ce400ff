#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cloud/loginui/Label.h"
#include "cloud/loginui/Picker.h"
#include "cloud/loginui/SImageButton.h"
#include "cloud/loginui/SSkinnedTextField.h"

namespace qcs {

// Registration, first step: the date of birth on three wheels (day, month,
// year), each behind a display field, the terms-of-service and
// privacy-policy links and the continue button. A wheel shows between a
// tap on its field and the next tap. Main thread only.
class SRegisterView1 : public ui::View {
public:
    static constexpr int FIRST_YEAR = 1900;
    static constexpr const char* DATE_IMAGE = "plumfrost_datemonthyear_button";
    static constexpr const char* OPEN_DATE_IMAGE = "plumfrost_datemonthyear_button_up";

    static std::shared_ptr<SRegisterView1> registerView1();
    void awakeFromNib();
    void initPickerViews();
    static std::string stringWithString(const std::string& text, int32_t leadingSpaces);
    // A field's text without the spaces and line ends around it; its
    // number, 0 when it holds none (or one out of range).
    static std::string trimmed(const std::string& text);
    static int numberIn(const std::string& text);

    // A wheel's entry was turned to by the player.
    void pickerDidSelectRow(ui::Picker& picker, int row);
    void handleTapGestureRecognizer(ui::Point window);
    void dayTextFieldpressed();
    void monthTextFieldpressed();
    void yearTextFieldpressed();
    void handleEulaLabelTapGestureRecognizer();
    void handlePrivacyPolicyLabelTapGestureRecognizer();
    bool allPickersHidden() const;

    // Opens an address (the platform's launcher unless a test replaces it).
    static void setUrlOpener(std::function<void(const std::string&)> opener);

    std::vector<std::string> m_dateArray, m_monthArray, m_yearArray;
    int32_t m_currentDay = 1, m_currentMonth = 1, m_currentYear = FIRST_YEAR;
    std::shared_ptr<SImageButton> backButton, questionButton, continueButton;
    std::shared_ptr<ui::Picker> dayFieldPicker, monthFieldPicker, yearFieldPicker;
    std::shared_ptr<SSkinnedTextField> dayTextField, monthTextField, yearTextField;
    std::shared_ptr<ui::Label> registerLabel, screenNumberLabel;
    std::shared_ptr<ui::Label> tosLabel, dobLabel, eulaLabel, andLabel, privacyPolicyLabel;

private:
    // One wheel opened or closed by its field: entries, the row its field's
    // text names (-1: none).
    void fieldPressed(ui::Picker& picker, SSkinnedTextField& field, const std::vector<std::string>& entries,
                      int rowOfText, int todayRow, const char* logName, int logged);
};

}  // namespace qcs
