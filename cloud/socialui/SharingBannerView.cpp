/*
 * Sizes a banner to its text and runs it through its life without further help from the caller.
 * showWithWidth measures and creates it, and show puts it in the key window and fades it in. The
 * end of that fade starts the timer, whose callback calls dismiss, which fades the banner out and
 * removes it. The callbacks hold weak references, so a banner destroyed in between simply ends the
 * chain.
 */
#include "cloud/socialui/SharingBannerView.h"

#include <cmath>

#include "cloud/loginui/KeyWindow.h"
#include "cloud/socialui/ArgbColor.h"
#include "cloud/socialui/SharingViewLayout.h"

namespace social {

std::shared_ptr<SharingBannerView> SharingBannerView::showWithWidth(float width, const std::string& text,
                                                                    const Color& colour, float duration) {
    // The height is needed before the banner exists, so a throwaway label measures it. Its font
    // and line setting must match those of the banner's own label, or the text would not fit the
    // computed height.
    qcs::ui::Label measure;
    measure.setFont(SharingViewLayout::fontName(), SharingViewLayout::textViewFontSize());
    measure.setNumberOfLines(0);
    measure.setText(text);
    const float textHeight = measure.textSize({width, 1000}).height;
    // The error view's height less one font size is the margin around the text. With a height of
    // 40, a font size of 16 and a measured text of 48, the banner is 72 high.
    const float height =
        textHeight + SharingViewLayout::errorViewHeight() - float(SharingViewLayout::textViewFontSize());
    auto banner = std::make_shared<SharingBannerView>(qcs::ui::Rect{0, 0, width, height}, text, colour, duration);
    if (!qcs::ui::KeyWindow::get()) return nullptr;
    banner->show();
    return banner;
}

SharingBannerView::SharingBannerView(const qcs::ui::Rect& frame, const std::string& text, const Color& colour,
                                     float duration)
    : qcs::ui::View(frame), m_duration(duration), m_label(std::make_shared<qcs::ui::Label>(bounds())) {
    setBackgroundColor(argbColor(colour));
    setUserInteractionEnabled(false);
    m_label->setText(text);
    m_label->setNumberOfLines(0);
    m_label->setLineBreakMode(qcs::ui::Label::WordWrap);
    m_label->setFont(SharingViewLayout::fontName(), SharingViewLayout::textViewFontSize());
    m_label->setTextColor(0xFFFFFFFFu);
    m_label->setAlignment(qcs::ui::Label::AlignCenter);
    addSubview(m_label);
}

void SharingBannerView::show() {
    std::shared_ptr<qcs::ui::Window> window = qcs::ui::KeyWindow::get();
    if (!window) return;
    setAlpha(0);
    // No status bar here: the banner sits at the very top.
    const qcs::ui::Rect f = frame();
    setFrame({f.x, 0, f.width, f.height});
    // shared_from_this needs a banner owned by a shared_ptr, so show cannot be called from the
    // constructor.
    window->addSubview(shared_from_this());
    std::weak_ptr<View> weak = weak_from_this();
    window->tweens().animate(shared_from_this(), FADE_SECONDS, {std::nullopt, 1.0f}, [weak](bool finished) {
        auto self = std::static_pointer_cast<SharingBannerView>(weak.lock());
        // A fade-in that was cut short starts no timer.
        if (!self || !finished) return;
        self->m_timer.setCallback([weak] {
            if (auto banner = std::static_pointer_cast<SharingBannerView>(weak.lock())) banner->dismiss();
        });
        self->m_timer.start(self->m_duration);
    });
}

void SharingBannerView::dismiss() {
    std::shared_ptr<qcs::ui::Window> window = qcs::ui::KeyWindow::get();
    if (!window) {
        removeFromSuperview();
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    // The flag is ignored here: the banner is removed even if the fade-out did not run to its end.
    window->tweens().animate(shared_from_this(), FADE_SECONDS, {std::nullopt, 0.0f}, [weak](bool) {
        if (auto self = weak.lock()) self->removeFromSuperview();
    });
}

}  // namespace social
