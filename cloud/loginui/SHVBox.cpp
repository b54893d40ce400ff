/*
 * Places subviews in one centred row or, when they are too wide, in two. layoutSubviews measures
 * first and sets m_size and m_twoRowLayout, which the row methods read, so these rely on it having
 * run.
 */
#include "cloud/loginui/SHVBox.h"

#include <cmath>

#include "cloud/loginui/Label.h"

namespace qcs {

int32_t SHVBox::computeSize() {
    const auto& subs = subviews();
    // Without this, size() - 1 below would wrap round for an empty box.
    if (subs.empty()) return 0;
    double sum = 0;
    for (const auto& v : subs) {
        if (auto* label = dynamic_cast<ui::Label*>(v.get())) {
            ui::Rect f = label->frame();
            f.width = std::round(label->textWidth(label->text()));
            label->setFrame(f);
        }
        // Read after the label was resized, so its new width counts: 100, 60 and 40 with spacing 5
        // give 210.
        sum += v->frame().width;
    }
    sum += double(m_spacing) * double(subs.size() - 1);
    return int32_t(sum);
}

void SHVBox::layoutSubviews() {
    ui::View::layoutSubviews();
    m_twoRowLayout = false;
    m_size = int32_t(bounds().width);
    m_contentSize = computeSize();
    if (m_size < m_contentSize) {
        m_twoRowLayout = true;
        setupTwoRowLayout();
    } else {
        // Whole-number halving: a box of 320 with content of 251 starts at 34.
        setUpRowElementsStartingAtIndex(0, int32_t(subviews().size()), {float((m_size - m_contentSize) / 2), 0});
    }
}

void SHVBox::setupTwoRowLayout() {
    const int32_t n = calculateElementsInFirstRow();
    setupLayoutForFirstRow(n);
    setupLayoutForSecondRow(n);
}

int32_t SHVBox::calculateElementsInFirstRow() {
    const auto& subs = subviews();
    float sum = 0;
    for (size_t i = 0; i < subs.size(); ++i) {
        sum += subs[i]->frame().width;
        if (sum > float(m_size)) return int32_t(i);
    }
    return int32_t(subs.size());
}

void SHVBox::setupLayoutForFirstRow(int32_t n) {
    const auto& subs = subviews();
    float sum = 0;
    for (int32_t i = 0; i < n && size_t(i) < subs.size(); ++i) sum += subs[size_t(i)]->frame().width;
    const int32_t w = int32_t(sum);
    setUpRowElementsStartingAtIndex(0, n, {float((m_size - w) / 2), 0});
}

void SHVBox::setupLayoutForSecondRow(int32_t n) {
    const auto& subs = subviews();
    if (subs.empty()) return;
    // The first row must be placed already, as its first subview gives the x and the height to go
    // down.
    const ui::Rect first = subs.front()->frame();
    setUpRowElementsStartingAtIndex(n, int32_t(subs.size()), {std::trunc(first.x), first.height});
}

void SHVBox::setUpRowElementsStartingAtIndex(int32_t first, int32_t end, ui::Point position) {
    const auto& subs = subviews();
    const float boxHeight = bounds().height;
    float x = position.x;
    for (int32_t i = first < 0 ? 0 : first; i < end && size_t(i) < subs.size(); ++i) {
        ui::View& v = *subs[size_t(i)];
        ui::Rect f = v.frame();
        f.x = x;
        // Two rows use the given y throughout; in one row a subview 24 high in a box of 30 gets y
        // 6.
        f.y = (f.height >= boxHeight || m_twoRowLayout) ? position.y : boxHeight - f.height;
        v.setFrame(f);
        x += f.width + float(m_spacing);
    }
}

}  // namespace qcs
