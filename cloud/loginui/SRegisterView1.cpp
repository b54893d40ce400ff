/*
 * Sets up the date-of-birth step and turns taps into wheel and link actions. awakeFromNib binds
 * the controls, then calls initPickerViews, which fills the rows and notes today's date. Taps
 * arrive at handleTapGestureRecognizer, which opens or closes a wheel by way of fieldPressed. The
 * text of the three fields holds the chosen date: a visible wheel writes into it, and reopening a
 * wheel reads it back to find the row.
 */
#include "cloud/loginui/SRegisterView1.h"

#include <algorithm>
#include <ctime>

#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/SHVBox.h"
#include "cloud/loginui/SInterfaceFile.h"
#include "cloud/loginui/STap.h"
#include "cloud/loginui/SUtils.h"
#include "engine/Settings.h"
#include "engine/lang/Log.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/Launcher.h"

namespace qcs {
namespace {

constexpr const char* TAG = "LoginUI";

// One opener serves the whole process. It starts empty, which tests as false, so openUrl uses the
// launcher until setUrlOpener puts something in.
std::function<void(const std::string&)>& urlOpener() {
    static std::function<void(const std::string&)> opener;
    return opener;
}

void openUrl(const std::string& url) {
    if (urlOpener()) {
        urlOpener()(url);
        return;
    }
    lang::Ptr<pf::Launcher> launcher(new pf::Launcher());
    launcher->openURL(url);
}

SHVBox* boxOf(ui::View& view) { return dynamic_cast<SHVBox*>(view.superview()); }

}  // namespace

std::shared_ptr<SRegisterView1> SRegisterView1::registerView1() {
    return SInterfaceFile::make<SRegisterView1>("SRegisterView1");
}

// Cuts from the first to the last character that is not blank. For "   7 " both positions are 3,
// so the length is 3 - 3 + 1 = 1 and "7" remains. Blank text returns early, having no position to
// cut from.
std::string SRegisterView1::trimmed(const std::string& text) {
    const char* space = " \t\r\n";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// std::stoi throws when there is no number or it does not fit an int; both end as 0. Trailing
// characters are ignored, so "12th" gives 12.
int SRegisterView1::numberIn(const std::string& text) {
    try {
        return std::stoi(trimmed(text));
    } catch (const std::exception&) {
        return 0;
    }
}

void SRegisterView1::setUrlOpener(std::function<void(const std::string&)> opener) { urlOpener() = std::move(opener); }

// A negative count becomes 0; cast straight to size_t it would be a huge length.
std::string SRegisterView1::stringWithString(const std::string& text, int32_t leadingSpaces) {
    return std::string(size_t(std::max(leadingSpaces, 0)), ' ') + text;
}

void SRegisterView1::awakeFromNib() {
    using F = SInterfaceFile;
    backButton = F::outlet<SImageButton>(*this, "backButton");
    questionButton = F::outlet<SImageButton>(*this, "questionButton");
    continueButton = F::outlet<SImageButton>(*this, "continueButton");
    dayFieldPicker = F::outlet<ui::Picker>(*this, "dayFieldPicker");
    monthFieldPicker = F::outlet<ui::Picker>(*this, "monthFieldPicker");
    yearFieldPicker = F::outlet<ui::Picker>(*this, "yearFieldPicker");
    dayTextField = F::outlet<SSkinnedTextField>(*this, "dayTextField");
    monthTextField = F::outlet<SSkinnedTextField>(*this, "monthTextField");
    yearTextField = F::outlet<SSkinnedTextField>(*this, "yearTextField");
    registerLabel = F::outlet<ui::Label>(*this, "registerLabel");
    screenNumberLabel = F::outlet<ui::Label>(*this, "screenNumberLabel");
    tosLabel = F::outlet<ui::Label>(*this, "tosLabel");
    dobLabel = F::outlet<ui::Label>(*this, "dobLabel");
    eulaLabel = F::outlet<ui::Label>(*this, "eulaLabel");
    andLabel = F::outlet<ui::Label>(*this, "andLabel");
    privacyPolicyLabel = F::outlet<ui::Label>(*this, "privacyPolicyLabel");

    dobLabel->setText(localizedString("quilm_id_birthday", "Date of Birth"));
    dayTextField->setPlaceholder(stringWithString(localizedString("quilm_id_date_field_day", "Day"), 1));
    monthTextField->setPlaceholder(stringWithString(localizedString("quilm_id_date_field_month", "Month"), 1));
    yearTextField->setPlaceholder(stringWithString(localizedString("quilm_id_date_field_year", "Year"), 1));
    tosLabel->setText(localizedString("quilm_id_agree_by_sign_in", "By registering, you are agreeing to our"));
    andLabel->setText(localizedString("quilm_id_and", " and"));
    eulaLabel->setText(localizedString("quilm_id_terms_of_service", "Terms of Service"));
    privacyPolicyLabel->setText(localizedString("quilm_id_privacy_policy", " Privacy Policy."));
    registerLabel->setText(localizedString("quilm_id_sign_up_title", "REGISTER"));
    continueButton->setTitle(localizedString("quilm_id_continue", "CONTINUE"));

    STap::add(*this, [](ui::View& v, ui::Point p) { static_cast<SRegisterView1&>(v).handleTapGestureRecognizer(p); });
    initPickerViews();

    if (SHVBox* box = boxOf(*registerLabel)) box->setSpacing(4);
    if (SHVBox* box = boxOf(*eulaLabel); box && getLoginUILanguage() == "ru") {
        // Room for the sentence's two rows.
        const ui::Rect f = box->frame();
        box->setFrame({f.x, f.y, f.width, f.height * 2});
    }

    registerLabel->setFont("OpenSans-CondensedBold", registerLabel->fontSize());
    for (auto& label : {screenNumberLabel, tosLabel, dobLabel, andLabel, eulaLabel, privacyPolicyLabel})
        label->setFont("OpenSans", label->fontSize());
    // The title shrinks to the button's width.
    ui::Label& title = continueButton->titleLabel();
    int size = title.fontSize();
    // The bold font must be in place before measuring, as the loop compares its text width with
    // the button. The size drops one point at a time and stops at 8, even if the title is still
    // too wide.
    title.setFont("OpenSans-CondensedBold", size);
    while (size > 8 && title.textWidth(title.text()) > continueButton->frame().width) title.setFont(title.fontName(), --size);
    // Display only: a tap on a date field is the view's.
    for (auto& field : {dayTextField, monthTextField, yearTextField}) {
        field->setUserInteractionEnabled(false);
        field->setBackgroundImage(SUtils::pathToImage() + DATE_IMAGE);
    }
    SUtils::centerFrameInView(*this);
}

void SRegisterView1::initPickerViews() {
    m_dateArray.clear();
    for (int d = 1; d <= 31; ++d) m_dateArray.push_back(std::to_string(d));
    m_monthArray = SUtils::monthArray();
    // localtime_r counts months from 0 and years from 1900, hence the corrections: March 2024
    // arrives as 2 and 124 and is stored as 3 and 2024.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    m_currentDay = local.tm_mday;
    m_currentMonth = local.tm_mon + 1;
    // A clock set before 1900 is raised to FIRST_YEAR, so the year list has at least one entry and
    // its row below is not negative.
    m_currentYear = std::max(local.tm_year + 1900, int(FIRST_YEAR));
    m_yearArray.clear();
    for (int y = FIRST_YEAR; y <= m_currentYear; ++y) m_yearArray.push_back(std::to_string(y));

    const std::pair<ui::Picker*, const std::vector<std::string>*> wheels[] = {
        {dayFieldPicker.get(), &m_dateArray}, {monthFieldPicker.get(), &m_monthArray}, {yearFieldPicker.get(), &m_yearArray}};
    for (auto& [picker, entries] : wheels) {
        picker->setComponents({*entries});
        picker->setBackgroundColor(0xFAFFFFFFu);
        picker->onSelect = [this](ui::Picker& p, size_t, int row) { pickerDidSelectRow(p, row); };
    }
    // Rows count from 0: the 15th is row 14, March is row 2 and 2024 is row 124.
    dayFieldPicker->selectRow(0, m_currentDay - 1);
    monthFieldPicker->selectRow(0, m_currentMonth - 1);
    yearFieldPicker->selectRow(0, m_currentYear - FIRST_YEAR);
}

// Copies the row turned to into the matching field. A hidden wheel is ignored, so moving it leaves
// the text alone. A picker that is neither day nor month counts as the year.
void SRegisterView1::pickerDidSelectRow(ui::Picker& picker, int row) {
    if (picker.isHidden()) return;
    const auto& entries = picker.rows(0);
    if (row < 0 || size_t(row) >= entries.size()) return;
    SSkinnedTextField* field = &picker == dayFieldPicker.get()     ? dayTextField.get()
                               : &picker == monthFieldPicker.get() ? monthTextField.get()
                                                                   : yearTextField.get();
    field->setText("   " + entries[size_t(row)]);
}

bool SRegisterView1::allPickersHidden() const {
    return dayFieldPicker->isHidden() && monthFieldPicker->isHidden() && yearFieldPicker->isHidden();
}

void SRegisterView1::handleTapGestureRecognizer(ui::Point window) {
    // Links come first because they look at the wheels as they were before this tap: with a wheel
    // open, tapping a link only closes the wheel. After the loop below, the wheels would already
    // be hidden and the page would open.
    if (STap::inside(eulaLabel.get(), window)) handleEulaLabelTapGestureRecognizer();
    if (STap::inside(privacyPolicyLabel.get(), window)) handlePrivacyPolicyLabelTapGestureRecognizer();
    SSkinnedTextField* fields[] = {dayTextField.get(), monthTextField.get(), yearTextField.get()};
    ui::Picker* pickers[] = {dayFieldPicker.get(), monthFieldPicker.get(), yearFieldPicker.get()};
    // The first field that holds the tap opens or closes its wheel; the
    // others close. A tap in none of them closes every wheel.
    int tapped = -1;
    for (int i = 0; i < 3 && tapped < 0; ++i)
        if (STap::inside(fields[i], window)) tapped = i;
    if (tapped == 0) dayTextFieldpressed();
    if (tapped == 1) monthTextFieldpressed();
    if (tapped == 2) yearTextFieldpressed();
    for (int k = 0; k < 3; ++k) {
        // The tapped field's own handler has already set its wheel; hiding it here would undo an
        // opening.
        if (k == tapped) continue;
        pickers[k]->setHidden(true);
        fields[k]->setBackgroundImage(SUtils::pathToImage() + DATE_IMAGE);
    }
}

// Opens a hidden wheel or closes a visible one. An empty field opens at today's row; a filled one
// opens at the row its text names, or where the wheel last stood when rowOfText is -1.
void SRegisterView1::fieldPressed(ui::Picker& picker, SSkinnedTextField& field, const std::vector<std::string>& entries,
                                  int rowOfText, int todayRow, const char* logName, int logged) {
    if (picker.isHidden()) {
        if (!field.text().empty()) {
            if (rowOfText >= 0) picker.selectRow(0, rowOfText);
            lang::log::write(TAG, __FILE__, __func__, __LINE__, lang::log::LEVEL_DEBUG, "RegisterView1 - %s %d",
                             logName, logged);
        } else {
            picker.selectRow(0, todayRow);
        }
        field.setBackgroundImage(SUtils::pathToImage() + OPEN_DATE_IMAGE);
        // Shown only after the row is chosen, so pickerDidSelectRow ignores a callback that
        // selectRow might cause.
        picker.setHidden(false);
        return;
    }
    // Closing by the field stores the selected row even if the wheel was never turned, so opening
    // and closing an empty field fills in today's entry. Closing by a tap elsewhere skips this and
    // leaves the text as it is.
    const int row = picker.selectedRow(0);
    if (row >= 0 && size_t(row) < entries.size()) field.setText("   " + entries[size_t(row)]);
    field.setBackgroundImage(SUtils::pathToImage() + DATE_IMAGE);
    picker.setHidden(true);
}

// Day 7 becomes row 6. Text without a number gives 0, and the lower bound turns -1 into row 0.
void SRegisterView1::dayTextFieldpressed() {
    const int day = numberIn(dayTextField->text());
    fieldPressed(*dayFieldPicker, *dayTextField, m_dateArray, std::max(day - 1, 0), m_currentDay - 1, "dayTextFieldpressed", day);
}

// Looks the name up in the same list that filled the wheel; it must match exactly after trimming,
// and otherwise the position is -1.
void SRegisterView1::monthTextFieldpressed() {
    const std::string name = trimmed(monthTextField->text());
    auto it = std::find(m_monthArray.begin(), m_monthArray.end(), name);
    const int position = it == m_monthArray.end() ? -1 : int(it - m_monthArray.begin());
    fieldPressed(*monthFieldPicker, *monthTextField, m_monthArray, position, m_currentMonth - 1,
                 "monthTextFieldpressed", position);
}

// 1990 becomes row 90; a number below FIRST_YEAR falls back to row 0.
void SRegisterView1::yearTextFieldpressed() {
    const int year = numberIn(yearTextField->text());
    fieldPressed(*yearFieldPicker, *yearTextField, m_yearArray, std::max(year - FIRST_YEAR, 0), m_currentYear - FIRST_YEAR,
                 "yearTextFieldpressed", year);
}

void SRegisterView1::handleEulaLabelTapGestureRecognizer() {
    if (allPickersHidden()) openUrl(settings::kTermsOfServiceUrl);
}

void SRegisterView1::handlePrivacyPolicyLabelTapGestureRecognizer() {
    if (allPickersHidden()) openUrl(settings::kPrivacyPolicyUrl);
}

}  // namespace qcs
