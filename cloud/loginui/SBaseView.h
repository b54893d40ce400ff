#pragma once

#include <functional>

#include "cloud/loginui/View.h"

namespace qcs {

// A view that runs a layout callback after its standard layout pass.
class SBaseView : public ui::View {
public:
    explicit SBaseView(std::function<void()> handler) : m_handler(std::move(handler)) {}

    void layoutSubviews() override {
        ui::View::layoutSubviews();
        if (m_handler) m_handler();
    }

private:
    std::function<void()> m_handler;
};

}  // namespace qcs
