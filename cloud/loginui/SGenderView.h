#pragma once

#include <functional>
#include <memory>

#include "cloud/loginui/Label.h"
#include "cloud/loginui/StateImageButton.h"

namespace qcs {

// The age gate's gender row: a title and two radio buttons, male and
// female, centred as one line. No gender is chosen at first; every choice
// is told to the handler. Main thread only.
class SGenderView : public ui::View {
public:
    enum Gender { None = 0, Male = 1, Female = 2 };

    explicit SGenderView(std::function<void(int gender)> handler);

    int gender() const { return m_gender; }
    void setTextColor(uint32_t argb);
    // Labels made their text's size; the row's content width.
    int computeSize();
    void layoutSubviews() override;

    ui::Label& titleLabel() const { return *m_titleLabel; }
    ui::StateImageButton& maleButton() const { return *m_maleButton; }
    ui::StateImageButton& femaleButton() const { return *m_femaleButton; }
    int spacing() const { return m_spacing; }

    // A press of either button (the male one gives 1, any other 2).
    void buttonTapped(ui::Button& sender);

private:
    std::shared_ptr<ui::StateImageButton> createGenderButton(const std::string& title);

    std::shared_ptr<ui::Label> m_titleLabel;
    std::shared_ptr<ui::StateImageButton> m_maleButton, m_femaleButton;
    int m_spacing;
    int m_gender = None;
    std::function<void(int)> m_handler;
};

}  // namespace qcs
