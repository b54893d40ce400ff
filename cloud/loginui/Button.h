#pragma once

#include <functional>
#include <memory>

#include "cloud/loginui/Label.h"

namespace qcs::ui {

// A tappable control with a title: its action runs on a touch that ends
// inside it (touch up inside); a touch that leaves it or is cancelled does
// nothing. Highlighted while a touch is down inside; disabled takes none.
class Button : public View {
public:
    enum State { Normal, Highlighted, Disabled };

    Button();
    explicit Button(const Rect& frame);

    Label& titleLabel() const { return *m_title; }
    void setTitle(const std::string& title) { m_title->setText(title); }
    void setAction(std::function<void(Button&)> action) { m_action = std::move(action); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    State state() const;
    // The background of each state (0: that of Normal).
    void setBackgroundColor(State state, uint32_t argb) { m_backgrounds[state] = argb; }

    void layoutSubviews() override;
    View* hitTest(Point local) override;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void drawRect(Painter& painter, Point origin) override;

private:
    bool inside(const Touch& touch) const;

    std::shared_ptr<Label> m_title;
    std::function<void(Button&)> m_action;
    bool m_enabled = true;
    bool m_highlighted = false;
    uint32_t m_backgrounds[3] = {0, 0, 0};
};

}  // namespace qcs::ui
