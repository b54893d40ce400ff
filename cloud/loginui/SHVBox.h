#pragma once

#include <cstdint>

#include "cloud/loginui/View.h"

namespace qcs {

// A row of subviews, centred, that wraps into two rows when the row is wider
// than the box: the first row holds the leading subviews that fit by width
// alone (centred), the second the rest, from the first row's x below it.
// In one row a subview shorter than the box sits on its bottom edge.
class SHVBox : public ui::View {
public:
    void setSpacing(int32_t spacing) { m_spacing = spacing; }
    int32_t spacing() const { return m_spacing; }
    bool isTwoRowLayout() const { return m_twoRowLayout; }
    int32_t contentSize() const { return m_contentSize; }
    int32_t size() const { return m_size; }

    // Labels take their text's width; the width of all subviews in one row,
    // gaps included.
    int32_t computeSize();
    void layoutSubviews() override;
    void setupTwoRowLayout();
    int32_t calculateElementsInFirstRow();
    void setupLayoutForFirstRow(int32_t n);
    void setupLayoutForSecondRow(int32_t n);
    // Places the subviews [first, end) from position on.
    void setUpRowElementsStartingAtIndex(int32_t first, int32_t end, ui::Point position);

private:
    int32_t m_spacing = 0;
    bool m_twoRowLayout = false;
    int32_t m_contentSize = 0;
    int32_t m_size = 0;
};

}  // namespace qcs
