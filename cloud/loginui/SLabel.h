#pragma once

#include "cloud/loginui/Label.h"

namespace qcs {

// A label whose text starts a little below its top: 10 points on phones,
// 15 on tablets.
class SLabel : public ui::Label {
public:
    static float topInset();
    // The rectangle the text is drawn into: moved down by the inset and
    // shortened by it, x and width kept.
    static ui::Rect textRect(const ui::Rect& rect);

    void drawTextInRect(ui::Painter& painter, const ui::Rect& rect) override;
};

}  // namespace qcs
