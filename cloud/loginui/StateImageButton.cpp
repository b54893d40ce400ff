/*
 * Lays out and draws a button from per-state names, images and colours, with Normal as the
 * fallback for names and colours. Measuring comes first: the image and title sizes feed both the
 * fitting size and the two rectangles. Those rectangles then serve layout, which places the title
 * label, and drawing, which paints background and image. Sizes are taken from Normal's images, so
 * the layout does not shift when the state changes.
 */
#include "cloud/loginui/StateImageButton.h"

#include <algorithm>

#include "cloud/loginui/Painter.h"
#include "cloud/loginui/PixelImage.h"

namespace qcs::ui {

StateImageButton::StateImageButton() : StateImageButton(Rect{}) {}

StateImageButton::StateImageButton(const Rect& frame) : Button(frame) {
    // Normal starts with the label's own colour, so that the fallback has a value before a title
    // colour is set.
    m_titleColors[Normal] = titleLabel().textColor();
}

StateImageButton::~StateImageButton() = default;

void StateImageButton::setBackgroundImage(State state, const std::string& name) { m_backgroundNames[state] = name; }

void StateImageButton::setBackgroundImage(State state, std::shared_ptr<PixelImage> image) {
    m_backgroundImages[state] = std::move(image);
}

void StateImageButton::setImage(State state, const std::string& name) { m_imageNames[state] = name; }

void StateImageButton::setTitleColor(State state, uint32_t argb) {
    m_titleColors[state] = argb;
    // The other states' colours reach the label when the button is next drawn.
    if (state == Normal) titleLabel().setTextColor(argb);
}

uint32_t StateImageButton::titleColor(State state) const {
    // 0 marks a colour as not set, so a state given the value 0 is shown in Normal's colour.
    return m_titleColors[state] ? m_titleColors[state] : m_titleColors[Normal];
}

const std::string& StateImageButton::backgroundName(State state) const {
    return m_backgroundNames[state].empty() ? m_backgroundNames[Normal] : m_backgroundNames[state];
}

const std::string& StateImageButton::imageName(State state) const {
    return m_imageNames[state].empty() ? m_imageNames[Normal] : m_imageNames[state];
}

Size StateImageButton::imageSize() const {
    // The name last measured is the cache key: a new Normal image is measured at the next call,
    // without setImage having to clear anything.
    if (m_sizedImage != m_imageNames[Normal]) {
        m_sizedImage = m_imageNames[Normal];
        m_imageSize = PixelImage::bundleImageSize(m_sizedImage);
    }
    return m_imageSize;
}

Size StateImageButton::titleSize() const {
    const Label& title = titleLabel();
    // Without text there is no line height either, so an empty title does not make the button
    // taller.
    if (title.text().empty()) return {};
    return {title.textWidth(title.text()), title.lineHeight()};
}

Size StateImageButton::sizeThatFits() const {
    const Size image = imageSize(), title = titleSize();
    // An image of 20 x 20, a title of 60 x 18 and insets of 10 left and right give 100 x 20; with
    // a background of 120 x 16 the result is 120 x 20. The image's and title's own insets do not
    // count.
    Size content{image.width + title.width + m_contentInsets.left + m_contentInsets.right,
                 std::max(image.height, title.height) + m_contentInsets.top + m_contentInsets.bottom};
    Size background = m_backgroundImages[Normal]
                          ? Size{float(m_backgroundImages[Normal]->width()), float(m_backgroundImages[Normal]->height())}
                          : PixelImage::bundleImageSize(m_backgroundNames[Normal]);
    return {std::max(content.width, background.width), std::max(content.height, background.height)};
}

void StateImageButton::sizeToFit() {
    const Size s = sizeThatFits();
    setFrame({frame().x, frame().y, s.width, s.height});
}

Rect StateImageButton::imageRect() const {
    const Size image = imageSize(), title = titleSize();
    if (image.width <= 0 || image.height <= 0) return {};
    const Rect area{m_contentInsets.left, m_contentInsets.top,
                    frame().width - m_contentInsets.left - m_contentInsets.right,
                    frame().height - m_contentInsets.top - m_contentInsets.bottom};
    // Image and title are centred as one block. In a button 200 wide with content insets of 10
    // left and right, an image of 20 and a title of 60 start at 10 + (180 - 20 - 60) / 2 = 60.
    const float x = area.x + (area.width - image.width - title.width) / 2;
    const float y = area.y + (area.height - image.height) / 2;
    // A left inset of 8 and a right one of 0 move the image 4 to the right, from 60 to 64.
    return {x + (m_imageInsets.left - m_imageInsets.right) / 2, y + (m_imageInsets.top - m_imageInsets.bottom) / 2,
            image.width, image.height};
}

Rect StateImageButton::titleRect() const {
    const Size image = imageSize(), title = titleSize();
    if (title.width <= 0) return {};
    const Rect area{m_contentInsets.left, m_contentInsets.top,
                    frame().width - m_contentInsets.left - m_contentInsets.right,
                    frame().height - m_contentInsets.top - m_contentInsets.bottom};
    // Same block as in imageRect, past the image: 60 + 20 = 80 in the example there. The two
    // formulas must change together, or the parts overlap or drift apart.
    const float x = area.x + (area.width - image.width - title.width) / 2 + image.width;
    const float y = area.y + (area.height - title.height) / 2;
    return {x + (m_titleInsets.left - m_titleInsets.right) / 2, y + (m_titleInsets.top - m_titleInsets.bottom) / 2,
            title.width, title.height};
}

void StateImageButton::layoutSubviews() {
    // With x 80 and width 60 the label gets 79 and 62, so its middle stays where it was.
    const Rect title = titleRect();
    // A little wider than the measured text, so that rounding never wraps it.
    titleLabel().setFrame({title.x - 1, title.y, title.width + 2, title.height});
}

void StateImageButton::drawRect(Painter& painter, Point origin) {
    Button::drawRect(painter, origin);
    const State s = state();
    const Rect whole{origin.x, origin.y, frame().width, frame().height};
    // An image in memory for this state hides the name, even if both are set.
    if (m_backgroundImages[s])
        m_backgroundImages[s]->draw(painter, whole);
    else if (!backgroundName(s).empty())
        painter.drawImage(backgroundName(s), whole);
    const Rect image = imageRect();
    // The size is that of Normal's image, whichever state's image is drawn into it.
    if (image.width > 0) painter.drawImage(imageName(s), {origin.x + image.x, origin.y + image.y, image.width, image.height});
    // The title (a subview) is drawn after this, in the state's colour.
    titleLabel().setTextColor(titleColor(s));
}

}  // namespace qcs::ui
