#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "cloud/loginui/Tween.h"
#include "cloud/loginui/View.h"
#include "engine/framework/App.h"
#include "engine/framework/TouchEvent.h"

namespace gr {
class Context;
}

namespace qcs::ui {

class Painter;
class TapRecognizer;

// The root of a view tree, the size of the screen: it takes the host's
// touches (pixels, y down, an id per touch), hands each to the view it began
// on and to the tap recognisers of that view and its ancestors that take it,
// and draws the tree. Main thread only.
class Window : public View {
public:
    explicit Window(const Rect& frame);
    ~Window() override;

    void touchDown(uint32_t id, float x, float y);
    void touchMove(uint32_t id, float x, float y);
    void touchUp(uint32_t id, float x, float y);
    // The touch went away without ending (the host lost focus, ...).
    void touchCancel(uint32_t id);
    // Whether a touch beginning there lands on a view of this tree: the
    // window itself does not count, so a host hands the game every touch
    // that falls through to the bare window.
    bool takesTouchAt(float x, float y);
    // Whether a touch that began on this window (touchDown) is still held.
    bool holdsTouch(uint32_t id) const { return m_touches.count(id) != 0; }

    // The return key: told to the focused text field of this window.
    void keyReturn();

    // The same from the host's reports, as the framework hands them on.
    void touchBegan(const framework::TouchEvent& touch) { touchDown(touch.id, touch.x, touch.y); }
    void touchMoved(const framework::TouchEvent& touch) { touchMove(touch.id, touch.x, touch.y); }
    void touchEnded(const framework::TouchEvent& touch) { touchUp(touch.id, touch.x, touch.y); }
    // Every touch went away (the host's clearTouches).
    void clearTouches();
    void keyDown(framework::App::KeyType key) {
        if (key == framework::App::KEY_RETURN) keyReturn();
    }

    // The frame clock of the window's animations: the host calls it once a
    // frame with the frame's time step, before render.
    void advance(float dt) { m_tweens.advance(dt); }
    Tween& tweens() { return m_tweens; }

    // A layout pass over the tree, then the tree drawn onto the context, in
    // its order: the web pages and movies in it too, each where its view lies.
    void render(gr::Context* context);

private:
    struct Tracked {
        std::weak_ptr<View> view;
        std::vector<std::weak_ptr<TapRecognizer>> recognizers;
        Point start;
    };
    std::map<uint32_t, Tracked> m_touches;
    Tween m_tweens;
    // Kept across frames with its fonts and images; made again for another context.
    std::unique_ptr<Painter> m_painter;
};

}  // namespace qcs::ui
