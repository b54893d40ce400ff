#pragma once

#include <string>

#include "engine/game/Anchor.h"
#include "engine/gr/Rect.h"
#include "engine/lang/Object.h"

namespace gr {
class Context;
}

namespace game {

// What draws and measures text: the bitmap font and the system font. Texts
// are UTF-8; start and length count characters (code points) unless the
// implementation says otherwise.
class IFont : public lang::Object {
public:
    // Length that means "to the end of the text".
    static constexpr int WHOLE_TEXT = 2147483647;

    ~IFont() override;

    // The whole text: the range form from 0 with WHOLE_TEXT.
    virtual void drawString(gr::Context* context, const std::string& text, float x, float y, Anchor anchor);
    virtual void drawString(gr::Context* context, const std::string& text, int start, int length, float x, float y,
                            Anchor anchor) = 0;
    // The text with only the characters the font can draw.
    virtual std::string filterString(const std::string& text) = 0;
    virtual bool hasCharacter(int code) = 0;
    virtual int getStringWidth(const std::string& text, int start, int length) = 0;
    virtual int getStringHeight(const std::string& text, int start, int length) = 0;
    virtual int getHeight() = 0;
    virtual int getMaxAscending() = 0;
    virtual int getMaxDescending() = 0;
    virtual int getLeading() = 0;
    virtual int getTracking() = 0;
    // (left, top, right, bottom) of the range drawn at the point (0, 0).
    virtual gr::Rect getBounds(const std::string& text, Anchor anchor, int start, int length) = 0;
};

}  // namespace game
