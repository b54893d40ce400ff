/*
 * Builds a row of a title and two gender buttons, keeps the choice and centres the parts. Sizes
 * are taken from SAgeQueryLayout during construction, so scaleOnce has to run earlier for a tablet
 * to get its larger ones. A press goes through buttonTapped, which stores the gender, updates both
 * images and then tells the handler. Layout goes through computeSize, which also resizes the
 * title, and places the subviews in the order they were added.
 */
#include "cloud/loginui/SGenderView.h"

#include <algorithm>
#include <cmath>

#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/SAgeQueryLayout.h"

namespace qcs {

namespace {
const char* const RADIO_OFF = "agequery_radio_button_off";
const char* const RADIO_ON = "agequery_radio_button_on";
}  // namespace

SGenderView::SGenderView(std::function<void(int gender)> handler)
    : m_titleLabel(std::make_shared<ui::Label>()),
      m_spacing(SAgeQueryLayout::current().genderRowSpacing),
      m_handler(std::move(handler)) {
    const SAgeQueryLayout& l = SAgeQueryLayout::current();
    m_titleLabel->setText(localizedString("quilm_id_gender", "Gender"));
    m_titleLabel->setTextColor(0xFFFFFFFFu);
    m_titleLabel->setFont("OpenSans", l.fontSize);
    m_titleLabel->sizeToFit();
    // This height lasts until computeSize runs, which replaces it with the text's own height.
    m_titleLabel->setFrame({0, 0, m_titleLabel->frame().width, float(l.genderRowHeight)});
    m_maleButton = createGenderButton(localizedString("quilm_id_male", "Male"));
    m_femaleButton = createGenderButton(localizedString("quilm_id_female", "Female"));
    addSubview(m_titleLabel);
    addSubview(m_maleButton);
    addSubview(m_femaleButton);
}

std::shared_ptr<ui::StateImageButton> SGenderView::createGenderButton(const std::string& title) {
    const SAgeQueryLayout& l = SAgeQueryLayout::current();
    auto button = std::make_shared<ui::StateImageButton>();
    // Opposite insets shift the title away from the image without changing the width it has: 8 on
    // one side, -8 on the other.
    button->setTitleEdgeInsets({0, float(l.genderButtonTitleInset), 0, -float(l.genderButtonTitleInset)});
    button->setContentEdgeInsets({0, float(l.genderButtonContentInset), 0, float(l.genderButtonContentInset)});
    button->setTitleColor(ui::Button::Normal, 0xFFFFFFFFu);
    button->titleLabel().setFont("OpenSans", l.fontSize);
    button->setTitle(title);
    button->setImage(ui::Button::Normal, SAgeQueryLayout::imagePath(RADIO_OFF));
    // Comes after the title, font, image and insets, as computeSize later takes the button's frame
    // as it finds it.
    button->sizeToFit();
    // The row holds its buttons: the action needs no more than this view.
    button->setAction([this](ui::Button& sender) { buttonTapped(sender); });
    return button;
}

void SGenderView::buttonTapped(ui::Button& sender) {
    // Any sender but the male button counts as Female, and pressing the chosen button again
    // reports it again.
    m_gender = &sender == m_maleButton.get() ? Male : Female;
    m_maleButton->setImage(ui::Button::Normal, SAgeQueryLayout::imagePath(m_gender == Male ? RADIO_ON : RADIO_OFF));
    m_femaleButton->setImage(ui::Button::Normal, SAgeQueryLayout::imagePath(m_gender == Female ? RADIO_ON : RADIO_OFF));
    if (m_handler) m_handler(m_gender);
}

void SGenderView::setTextColor(uint32_t argb) {
    m_titleLabel->setTextColor(argb);
    m_maleButton->setTitleColor(ui::Button::Normal, argb);
    m_femaleButton->setTitleColor(ui::Button::Normal, argb);
}

int SGenderView::computeSize() {
    float width = 0;
    for (const auto& view : subviews()) {
        if (auto* label = dynamic_cast<ui::Label*>(view.get())) {
            const ui::Size text = label->textSize({1e6f, 1e6f});
            const ui::Rect f = label->frame();
            label->setFrame({f.x, f.y, std::round(text.width), std::round(text.height)});
        }
        width += view->frame().width;
    }
    const size_t n = subviews().size();
    // Gaps lie only between parts: widths 40, 60 and 70 with a spacing of 10 give 170 + 20 = 190.
    // Without the check for an empty row, the unsigned n - 1 would wrap to a huge number.
    return static_cast<int>(width + float(m_spacing) * float(n > 0 ? n - 1 : 0));
}

void SGenderView::layoutSubviews() {
    const int content = computeSize();
    const int W = static_cast<int>(frame().width);
    // A content of 190 in a width of 300 starts at 55. The min keeps x from going negative:
    // content wider than the row starts at 0 and runs over the right edge.
    float x = float((W - std::min(W, content)) / 2);
    for (const auto& view : subviews()) {
        const ui::Rect f = view->frame();
        const float y = f.height < frame().height ? std::floor((frame().height - f.height) / 2) : 0;
        view->setFrame({x, y, f.width, f.height});
        x += f.width + float(m_spacing);
    }
}

}  // namespace qcs
