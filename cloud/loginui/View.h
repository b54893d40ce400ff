#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cloud/loginui/UIRect.h"

namespace qcs::ui {

class Painter;
class TapRecognizer;
class View;

// One touch as a view sees it: where it is in the window, its id and the
// view it began on.
struct Touch {
    uint32_t id = 0;
    Point location;  // in the window
    View* view = nullptr;
};

// A node of the view tree: a frame in its superview's coordinates, hidden and
// alpha, a background colour, subviews drawn in order (later ones on top),
// a layout pass, hit testing and touch handling. Views are shared: the tree
// holds its subviews, a subview knows its superview without owning it.
// Main thread only.
class View : public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const Rect& frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    const Rect& frame() const { return m_frame; }
    void setFrame(const Rect& frame);
    // The view's own coordinates: (0, 0, width, height).
    Rect bounds() const { return {0, 0, m_frame.width, m_frame.height}; }

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    float alpha() const { return m_alpha; }
    void setAlpha(float alpha) { m_alpha = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha; }
    uint32_t backgroundColor() const { return m_background; }
    void setBackgroundColor(uint32_t argb) { m_background = argb; }
    bool isUserInteractionEnabled() const { return m_interaction; }
    void setUserInteractionEnabled(bool enabled) { m_interaction = enabled; }
    // A name for finding views in a tree (tests, layout files).
    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }

    // On top of the subviews (moved there when it is one already).
    void addSubview(const std::shared_ptr<View>& view);
    // Just under the subview sibling; on top when sibling is not one.
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void removeFromSuperview();
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    View* superview() const { return m_superview; }
    // The first view of that name in this tree, depth first; null when none.
    View* find(const std::string& name);

    // The layout pass: the standard one does nothing.
    virtual void layoutSubviews();
    void setNeedsLayout() { m_needsLayout = true; }
    // Lays out this view when marked, then every subview the same way.
    void layoutIfNeeded();

    // The point in window coordinates and back.
    Point toWindow(Point local) const;
    Point fromWindow(Point window) const;
    // Visible to the eye: neither it nor an ancestor hidden or transparent.
    bool isVisible() const;

    // The deepest visible, interactive view under a point of this view's
    // coordinates; null when the point is outside.
    virtual View* hitTest(Point local);

    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);

    void addGestureRecognizer(const std::shared_ptr<TapRecognizer>& recognizer);
    const std::vector<std::shared_ptr<TapRecognizer>>& gestureRecognizers() const { return m_recognizers; }

    // Draws the background, then the content (drawRect), then the subviews,
    // with origin the view's top-left in the window.
    void drawTree(Painter& painter, Point origin);
    // The view's own content in its bounds, origin as above.
    virtual void drawRect(Painter& painter, Point origin);

private:
    Rect m_frame;
    bool m_hidden = false;
    float m_alpha = 1;
    uint32_t m_background = 0;
    bool m_interaction = true;
    bool m_needsLayout = true;
    std::string m_name;
    std::vector<std::shared_ptr<View>> m_subviews;
    View* m_superview = nullptr;
    std::vector<std::shared_ptr<TapRecognizer>> m_recognizers;
};

}  // namespace qcs::ui
