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
class Image;
}

namespace qcs::ui {

// Draws for the views on the engine's renderer: filled rectangles, bundle
// images and lines of text in the system fonts, with an alpha that the view
// tree multiplies down. Colours are 0xAARRGGBB. It keeps the fonts and
// images it opened, so one lives as long as its context (a window keeps
// one); main thread only.
class Painter {
public:
    explicit Painter(gr::Context* context);
    ~Painter();

    gr::Context* context() const { return m_context; }
    float alpha() const { return m_alpha; }
    void setAlpha(float alpha) { m_alpha = alpha; }

    void fillRect(uint32_t argb, const Rect& rect);
    // The bundle image of that name (".png" added when it has no extension)
    // into rect. With caps the image stretches as the platform's stretchable
    // images do: capLeft columns on the left and the columns right of the
    // one after them keep their size, the one column between stretches; the
    // same for rows with capTop. False (nothing drawn) for an image that is
    // missing or cannot be read.
    bool drawImage(const std::string& name, const Rect& rect, int capLeft = 0, int capTop = 0);
    // Whether the bundle has that image; loads it.
    bool hasImage(const std::string& name);

    // One line with its top-left at (x, y).
    void drawText(const std::string& font, int size, uint32_t argb, const std::string& utf8, float x, float y);

private:
    gr::Context* m_context;
    float m_alpha = 1;
    gr::Image* image(const std::string& name);

    std::map<std::tuple<std::string, int, uint32_t>, lang::Ptr<game::SystemFont>> m_fonts;
    std::map<std::string, lang::Ptr<gr::Image>> m_images;  // null: missing
};

}  // namespace qcs::ui
