/*
 * Keeps one view in the window for each shown player and feeds it from the delegate's model. sync
 * matches the window's subviews to the list of live delegates, and layoutSubviews then copies
 * place, alpha and movie out of the model. The delegate is held as a plain pointer, so this view's
 * own layout, drawing and touch methods look it up in the live list before using it. Touches are
 * judged in the view's own coordinates, and a finished one leads to at most one call to the
 * player.
 */
#include "cloud/loginui/MoviePlayerView.h"

#include <algorithm>

#include "cloud/loginui/MovieView.h"
#include "cloud/loginui/Painter.h"
#include "cloud/loginui/Window.h"
#include "engine/lang/Ptr.h"
#include "engine/pf/video/TSVideoPlayerDelegate.h"

namespace qcs::ui {

namespace {

Rect moviePlayerRect(const pf::TSVideoPlayerView::Frame& f) {
    return {f.x, f.y, f.width, f.height};
}

// The left and top edges count as inside, the right and bottom ones do not, so a point between two
// adjoining rects hits only one. With x 10 and width 20, 10 is inside and 30 is not.
bool insideMovieRect(const Rect& r, Point p) {
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

// Packs to 0xAARRGGBB. Channels are clamped first so that none spills into its neighbour, and
// adding 0.5 rounds: 0.5 becomes 128. The extra alpha scales only the alpha byte.
uint32_t movieArgb(const pf::TSVideoPlayerView::Color& c, float alpha) {
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return byte(c.alpha * alpha) << 24 | byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

// A button's face while its image is missing: a light plate with its name.
void drawButtonFace(Painter& painter, const Rect& r, const std::string& title, float fontSize) {
    painter.fillRect(0x80FFFFFF, r);
    // The width is estimated at 0.6 of the size for each byte of the title, not measured: "x" at
    // size 16 in a rect 40 wide starts 15.2 in. A title too long to centre starts 2 in from the
    // left edge.
    const int size = int(std::max(fontSize, 12.0f));
    painter.drawText("OpenSans", size, 0xFF000000, title, r.x + std::max(2.0f, (r.width - size * 0.6f * float(title.size())) / 2),
                     r.y + std::max(0.0f, (r.height - size * 1.3f) / 2));
}

// The overlay buttons and pictures and the close button, over the movie:
// the movie here draws no controls of its own, so the player's close
// button stays in reach while it plays.
class MovieOverlays : public View {
public:
    // The owner's touch methods test the button frames themselves, so this view, which covers the
    // whole player, must not take the touches.
    explicit MovieOverlays(MoviePlayerView& owner) : m_owner(owner) { setUserInteractionEnabled(false); }
    void drawRect(Painter& painter, Point origin) override {
        pf::TSVideoPlayerDelegate* player = m_owner.player();
        // Each overlay multiplies its own alpha onto this one, so 0.5 over 0.5 draws at 0.25. It
        // is put back before the close button, which has no alpha of its own.
        const float outer = painter.alpha();
        auto draw = [&](const pf::MovieOverlay& o, const std::string* fallback) {
            if (!o.isInMovieView() || o.getAlpha() <= 0.01f) return;
            painter.setAlpha(outer * o.getAlpha());
            const Rect r = moviePlayerRect(o.getFrame());
            const Rect at{origin.x + r.x, origin.y + r.y, r.width, r.height};
            // Only buttons come with a fallback title: a picture whose image is missing draws
            // nothing.
            if (!painter.drawImage(o.getImage(), at) && fallback) drawButtonFace(painter, at, *fallback, 16);
        };
        // Pictures go first, then buttons, then the close button, so that what can be pressed lies
        // on top.
        for (const auto& layer : player->getExtraLayers()) draw(*layer, nullptr);
        for (const auto& button : player->getExtraButtons()) draw(*button, &button->getButtonId());
        painter.setAlpha(outer);
        const pf::TSVideoPlayerView& model = player->getView();
        const Rect c = moviePlayerRect(model.closeButtonFrame);
        const Rect close{origin.x + c.x, origin.y + c.y, c.width, c.height};
        const std::string& image =
            m_owner.isClosePressed() && !model.closeButtonPressedImage.empty() ? model.closeButtonPressedImage
                                                                               : model.closeButtonImage;
        if (image.empty() || !painter.drawImage(image, close))
            drawButtonFace(painter, close, model.closeButtonTitle.empty() ? "x" : model.closeButtonTitle,
                           model.closeButtonFontSize);
    }

private:
    MoviePlayerView& m_owner;
};

}  // namespace

MoviePlayerView::MoviePlayerView(pf::TSVideoPlayerDelegate* player)
    : m_player(player), m_movie(std::make_shared<MovieView>()) {
    // The movie is added before the overlays so that they lie above it. layoutSubviews finds the
    // overlays again by their name.
    addSubview(m_movie);
    auto overlays = std::make_shared<MovieOverlays>(*this);
    overlays->setName("overlays");
    addSubview(overlays);
}

MoviePlayerView::~MoviePlayerView() = default;

// Compares pointer values only and never follows m_player, so it can be asked after the delegate
// is gone.
bool MoviePlayerView::alive() const {
    const auto& all = pf::TSVideoPlayerDelegate::liveDelegates();
    return std::find(all.begin(), all.end(), m_player) != all.end();
}

void MoviePlayerView::sync(Window& window) {
    // Stale views are collected first, since removing one inside the loop would change the list
    // being walked.
    std::vector<std::shared_ptr<View>> stale;
    std::vector<pf::TSVideoPlayerDelegate*> shown;
    for (const auto& view : window.subviews()) {
        auto* mine = dynamic_cast<MoviePlayerView*>(view.get());
        if (!mine) continue;
        // The order matters: alive must hold before the model is read.
        if (!mine->alive() || !mine->m_player->getView().inWindow)
            stale.push_back(view);
        else
            shown.push_back(mine->m_player);
    }
    for (const auto& view : stale) view->removeFromSuperview();
    for (pf::TSVideoPlayerDelegate* player : pf::TSVideoPlayerDelegate::liveDelegates()) {
        if (!player->getView().inWindow || std::find(shown.begin(), shown.end(), player) != shown.end()) continue;
        window.addSubview(std::make_shared<MoviePlayerView>(player));
    }
    // Layout is asked for on each sync, since these views learn of model changes only by copying
    // them again.
    for (const auto& view : window.subviews())
        if (auto* mine = dynamic_cast<MoviePlayerView*>(view.get())) mine->setNeedsLayout();
}

void MoviePlayerView::layoutSubviews() {
    if (!alive()) return;
    const pf::TSVideoPlayerView& model = m_player->getView();
    setFrame(moviePlayerRect(model.frame));
    setAlpha(model.alpha);
    m_movie->setMovie(m_player->getMovie());
    m_movie->setHidden(!model.movieViewInUnderlay);
    const pf::TSVideoPlayerView::Frame& f = model.movieViewFrame;
    // Both frames of the model share one coordinate space, while a subview is placed relative to
    // its parent: a player at x 100 with its movie at 120 puts the movie at 20.
    m_movie->setFrame({f.x - model.frame.x, f.y - model.frame.y, f.width, f.height});
    if (View* overlays = find("overlays")) overlays->setFrame(bounds());
}

void MoviePlayerView::drawRect(Painter& painter, Point origin) {
    if (!alive()) return;
    const pf::TSVideoPlayerView& model = m_player->getView();
    // The alpha passed is 1 because the painter multiplies in the tree's alpha itself.
    painter.fillRect(movieArgb(model.background, 1), {origin.x, origin.y, frame().width, frame().height});
    if (model.spinnerAnimating) {
        const float r = 12;
        painter.fillRect(0xC0FFFFFF, {origin.x + model.spinnerCenterX - model.frame.x - r,
                                      origin.y + model.spinnerCenterY - model.frame.y - r, 2 * r, 2 * r});
    }
}

void MoviePlayerView::touchesBegan(const Touch& touch) {
    // Cleared before the check, so a dead player leaves no press behind.
    m_pressedClose = false;
    if (!alive()) return;
    const Point p = fromWindow(touch.location);
    m_pressedClose = insideMovieRect(moviePlayerRect(m_player->getView().closeButtonFrame), p);
}

void MoviePlayerView::touchesEnded(const Touch& touch) {
    if (!alive()) return;
    // Holds a reference until the method returns, so the player and its model stay valid even if a
    // handler releases the delegate.
    lang::Ptr<pf::TSVideoPlayerDelegate> keep(m_player);
    const Point p = fromWindow(touch.location);
    const pf::TSVideoPlayerView& model = m_player->getView();
    const bool pressedClose = m_pressedClose;
    m_pressedClose = false;
    // The close button needs both the press and the release on it. After sliding off, the release
    // is still tried on the overlay buttons and then as a tap on the movie.
    if (pressedClose && insideMovieRect(moviePlayerRect(model.closeButtonFrame), p)) {
        m_player->closeButtonClicked();
        return;
    }
    // Overlay buttons go by the release point alone. The first match takes the touch, and hidden
    // or nearly transparent ones are passed over.
    for (const auto& button : m_player->getExtraButtons()) {
        if (button->isInMovieView() && button->getAlpha() >= 0.01f && insideMovieRect(moviePlayerRect(button->getFrame()), p)) {
            m_player->onButtonPressed(button->getButtonId());
            return;
        }
    }
    if (model.movieViewInUnderlay) m_player->onTap();
}

}  // namespace qcs::ui
