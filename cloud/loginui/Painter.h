#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "cloud/loginui/UIRect.h"
#include "engine/game/SystemFont.h"
#include "engine/lang/Ptr.h"

namespace gr {
class Context;
}

namespace qcs::ui {

// Draws for the views on the engine's renderer: filled rectangles and lines
// of text in the system fonts, with an alpha that the view tree multiplies
// down. Colours are 0xAARRGGBB. Lives for one or more frames; main thread.
class Painter {
public:
    explicit Painter(gr::Context* context);
    ~Painter();

    gr::Context* context() const { return m_context; }
    float alpha() const { return m_alpha; }
    void setAlpha(float alpha) { m_alpha = alpha; }

    void fillRect(uint32_t argb, const Rect& rect);
    // One line with its top-left at (x, y).
    void drawText(const std::string& font, int size, uint32_t argb, const std::string& utf8, float x, float y);

private:
    gr::Context* m_context;
    float m_alpha = 1;
    std::map<std::tuple<std::string, int, uint32_t>, lang::Ptr<game::SystemFont>> m_fonts;
};

}  // namespace qcs::ui
