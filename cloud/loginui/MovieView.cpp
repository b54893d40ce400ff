#include "cloud/loginui/MovieView.h"

#include <algorithm>

#include "cloud/loginui/Painter.h"
#include "engine/gr/Context.h"
#include "engine/gr/Image.h"
#include "engine/gr/Texture.h"
#include "engine/img/SurfaceFormat.h"

namespace qcs::ui {

MovieView::MovieView() {
    // Taps go to the player's own handling through the views above.
    setUserInteractionEnabled(false);
}

MovieView::~MovieView() = default;

void MovieView::setMovie(pf::MovieBackend* movie) {
    if (movie == m_movie.get()) return;
    m_movie = movie;
    // Another movie's pictures count their serials afresh.
    m_serial = 0;
    m_imageSerials[0] = m_imageSerials[1] = 0;
    m_pictureRect = Rect();
}

bool MovieView::prepare(gr::Context* context, int width, int height) {
    if (!context || width <= 0 || height <= 0) return false;
    if (context == m_context && m_images[0] && width == m_width && height == m_height) return true;
    // Once a movie, at its pictures' size: each picture then only replaces
    // the texels. The second texture is made when the second picture comes,
    // not in the same frame as the first.
    m_images[0] = context->createImage(width, height, 0, img::SurfaceFormat(img::SurfaceFormat::A8B8G8R8), 0);
    m_images[1] = nullptr;
    m_imageSerials[0] = m_imageSerials[1] = 0;
    m_shown = 0;
    m_context = context;
    m_width = width;
    m_height = height;
    m_serial = 0;
    return m_images[0] != nullptr;
}

void MovieView::drawRect(Painter& painter, Point origin) {
    pf::MovieBackend::Picture picture;
    gr::Context* context = painter.context();
    if (!m_movie || !context) return;
    // The texture is made as soon as the stream tells the size, a frame or
    // more before the first picture, so that frame only uploads.
    int width = 0, height = 0;
    if (m_movie->pictureSize(width, height)) prepare(context, width, height);
    if (!m_movie->currentPicture(picture) || picture.width <= 0 || picture.height <= 0) return;
    if (!prepare(context, picture.width, picture.height)) return;
    if (picture.serial != m_imageSerials[m_shown]) {
        int next = 1 - m_shown;
        if (m_imageSerials[m_shown] == 0) {
            next = m_shown;  // never drawn yet: nothing to wait for
        } else if (!m_images[next]) {
            m_images[next] = context->createImage(picture.width, picture.height, 0,
                                                  img::SurfaceFormat(img::SurfaceFormat::A8B8G8R8), 0);
            if (!m_images[next]) next = m_shown;
        }
        gr::Image* target = m_images[next].get();
        target->setSurfaceData(0, 0, picture.rgba, picture.width * 4, 0, picture.width, picture.height,
                               target->getFormat());
        m_imageSerials[next] = picture.serial;
        m_shown = next;
        m_serial = picture.serial;
    }
    gr::Image* image = m_images[m_shown].get();
    painter.fillRect(0xFF000000, {origin.x, origin.y, frame().width, frame().height});
    const float scale = std::min(frame().width / float(picture.width), frame().height / float(picture.height));
    const float w = float(picture.width) * scale, h = float(picture.height) * scale;
    m_pictureRect = {origin.x + (frame().width - w) / 2, origin.y + (frame().height - h) / 2, w, h};
    gr::Context::RenderState& state = context->getRenderState();
    const float savedAlpha = state.alpha;
    state.alpha = savedAlpha * painter.alpha();
    const gr::Texture* texture = image->getTexture();
    const float tw = float(texture ? texture->getWidth() : picture.width);
    const float th = float(texture ? texture->getHeight() : picture.height);
    const float u = float(picture.width) / tw, v = float(picture.height) / th;
    const math::float2 coords[4] = {{0, 0}, {u, 0}, {0, v}, {u, v}};
    image->draw(context, m_pictureRect.x, m_pictureRect.y, m_pictureRect.width, m_pictureRect.height, coords);
    state.alpha = savedAlpha;
}

}  // namespace qcs::ui
