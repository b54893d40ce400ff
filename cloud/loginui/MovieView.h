#pragma once

#include <cstdint>

#include "cloud/loginui/View.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/video/MovieBackend.h"

namespace gr {
class Context;
class Image;
}  // namespace gr

namespace qcs::ui {

// The picture of a playing movie, as large as fits the view with its
// proportions kept, on black. The movie's newest picture goes into a
// texture of the painter's context when it draws (only when the picture
// changed). Until there is a picture (and for the simulated movie, which
// has none) the view draws nothing. Main thread only.
class MovieView : public View {
public:
    MovieView();
    ~MovieView() override;

    void setMovie(pf::MovieBackend* movie);
    pf::MovieBackend* movie() const { return m_movie.get(); }
    // Where the picture was last drawn, in window coordinates (0 wide before).
    const Rect& pictureRect() const { return m_pictureRect; }
    uint64_t shownSerial() const { return m_serial; }

    void drawRect(Painter& painter, Point origin) override;

private:
    // The texture for pictures of that size in context; false without one.
    bool prepare(gr::Context* context, int width, int height);

    lang::Ptr<pf::MovieBackend> m_movie;
    // Two textures taken in turn: a software renderer may still be drawing
    // the one shown last, and writing the next picture into it would wait
    // for that drawing.
    lang::Ptr<gr::Image> m_images[2];
    uint64_t m_imageSerials[2] = {};  // the picture each holds, 0: none
    int m_shown = 0;
    gr::Context* m_context = nullptr;
    int m_width = 0, m_height = 0;
    uint64_t m_serial = 0;
    Rect m_pictureRect;
};

}  // namespace qcs::ui
