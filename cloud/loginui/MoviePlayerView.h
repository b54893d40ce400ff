#pragma once

#include <memory>

#include "cloud/loginui/View.h"

namespace pf {
class TSVideoPlayerDelegate;
}

namespace qcs::ui {

class MovieView;
class Window;

// Draws the engine's movie player view (a TSVideoPlayerDelegate's model) in
// the key window: the underlay, the movie's picture, and over it the close
// button and the overlay buttons and pictures (a drawn face for a button
// whose image is missing), and hands their touches back to it (the close
// button, an overlay button, a tap on the movie). sync, once a frame
// before the window draws, puts a view into the window for every player
// shown and takes out the views of players gone or hidden. Main thread only.
class MoviePlayerView : public View {
public:
    explicit MoviePlayerView(pf::TSVideoPlayerDelegate* player);
    ~MoviePlayerView() override;

    static void sync(Window& window);
    pf::TSVideoPlayerDelegate* player() const { return m_player; }
    MovieView& movieView() const { return *m_movie; }
    // A touch went down on the close button and has not ended.
    bool isClosePressed() const { return m_pressedClose; }

    void layoutSubviews() override;
    void drawRect(Painter& painter, Point origin) override;
    void touchesBegan(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;

private:
    // Still alive (the delegate may be released between frames).
    bool alive() const;

    pf::TSVideoPlayerDelegate* m_player;
    std::shared_ptr<MovieView> m_movie;
    bool m_pressedClose = false;
};

}  // namespace qcs::ui
