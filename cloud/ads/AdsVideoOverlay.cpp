/*
 * Draws and updates the controls over a playing video ad. setProperties() sets the rules for one
 * ad, the player's onStart() and onUpdate() then drive the countdown and the progress strip, and
 * onEnd() hides everything and clears what belongs to that playback. The countdown label and the
 * skip button share one corner and are swapped, never shown together. Whether the label is hidden
 * also serves as state: once the button has taken its place, playback updates leave it there. Taps
 * on the buttons go to the delegate, if one is set.
 */
#include "cloud/ads/AdsVideoOverlay.h"

#include <cmath>

#include "cloud/ads/AdsUtils.h"
#include "cloud/loginui/Fonts.h"
#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/PixelImage.h"
#include "cloud/loginui/Window.h"
#include "engine/util/JSON.h"

namespace qcs::ads {

namespace {

// Rounds halves up (2.5 gives 3, 4.4 gives 4). The limits keep the value within int before the
// cast, and a NaN or infinite time gives 0.
int rounded(double seconds) {
    return std::isfinite(seconds) ? static_cast<int>(std::floor(std::fmin(std::fmax(seconds + 0.5, -1e9), 1e9))) : 0;
}

}  // namespace

void AdsVideoOverlay::prepareFonts() {
    // The countdown label has no text until a countdown is shown, so it falls to the digits below.
    const ui::Label* labels[] = {m_skipLabel.get(), m_adsLabel.get(), &m_skipButton->titleLabel(),
                                 &m_linkButton->titleLabel()};
    for (const ui::Label* label : labels) {
        ui::Fonts::metrics(label->fontName(), label->fontSize());
        // The countdown's digits too.
        ui::Fonts::measure(label->fontName(), label->fontSize(), label->text().empty() ? "0123456789" : label->text());
    }
}

AdsVideoOverlay::AdsVideoOverlay()
    : m_skipLabel(std::make_shared<ui::Label>()),
      m_adsLabel(std::make_shared<ui::Label>()),
      m_skipButton(std::make_shared<SImageButton>()),
      m_linkButton(std::make_shared<SImageButton>()),
      m_progressView(std::make_shared<VideoProgressView>()) {
    const bool pad = AdsUtils::interfaceIdiomIsIpad();
    m_skipLabel->setName("ads_skip_empty_dim");
    m_skipLabel->setBackgroundColor(0x99000000u);
    m_skipLabel->setTextColor(0xFFFFFFFFu);
    m_skipLabel->setLineBreakMode(ui::Label::Clip);
    m_skipLabel->setAlignment(ui::Label::AlignCenter);
    m_skipLabel->setFont("OpenSans", pad ? 24 : 16);

    m_adsLabel->setText(localizedString("quilm_ads_label", "ADVERTISEMENT"));
    m_adsLabel->setBackgroundColor(0x80000000u);
    m_adsLabel->setTextColor(0xFFFFFFFFu);
    m_adsLabel->setLineBreakMode(ui::Label::Clip);
    m_adsLabel->setAlignment(ui::Label::AlignCenter);
    m_adsLabel->setFont("OpenSans", pad ? 22 : 14);

    m_skipButton->setName(AdsUtils::pathToImage("ads_skip"));
    m_skipImage = AdsUtils::pathToImage("ads_skip");
    m_skipImagePressed = AdsUtils::pathToImage("ads_skip_down");
    AdsUtils::setButtonImages(*m_skipButton, m_skipImage, m_skipImagePressed, ">>", pad ? 22 : 15);
    m_skipButton->setAction([this](ui::Button&) { skipTapped(); });
    m_linkButton->setName(AdsUtils::pathToImage("ads_gotobutton"));
    AdsUtils::setButtonImages(*m_linkButton, AdsUtils::pathToImage("ads_gotobutton"), AdsUtils::pathToImage("ads_gotobutton_down"),
              ">", pad ? 30 : 20);
    m_linkButton->setAction([this](ui::Button&) { linkTapped(); });

    // The parts start hidden; setProperties() shows those the ad allows, and the strip waits for a
    // tap.
    for (ui::View* part : {static_cast<ui::View*>(m_adsLabel.get()), static_cast<ui::View*>(m_skipLabel.get()),
                           static_cast<ui::View*>(m_skipButton.get()), static_cast<ui::View*>(m_linkButton.get()),
                           static_cast<ui::View*>(m_progressView.get())})
        part->setHidden(true);
    addSubview(m_adsLabel);
    addSubview(m_skipLabel);
    addSubview(m_skipButton);
    addSubview(m_linkButton);
    addSubview(m_progressView);
}

void AdsVideoOverlay::setProperties(const std::string& json) {
    // Reset first, so that an overlay used again takes nothing from the ad before. The strip and
    // link flags are not touched here; onEnd() clears those.
    m_skippable = true;
    m_skipCountdownSecs = 0;
    m_linkDisabled = false;
    m_showAdsLabel = false;
    m_rewarded = false;
    if (!json.empty()) {
        try {
            util::JSON properties;
            properties.parse(json);
            if (properties.isObject()) {
                // The order of reading matters when a member is bad: a wrong "minViewTimeSeconds"
                // keeps "userClosable" but leaves "linkDisabled", "rewardable" and "showAdsLabel"
                // unread.
                if (properties.hasKey("userClosable")) m_skippable = properties.getBool("userClosable");
                if (properties.hasKey("minViewTimeSeconds"))
                    m_skipCountdownSecs = properties.getInt("minViewTimeSeconds");
                if (properties.hasKey("linkDisabled")) m_linkDisabled = properties.getBool("linkDisabled");
                if (properties.hasKey("rewardable")) m_rewarded = properties.getBool("rewardable");
                // Its presence is what counts, whatever it says.
                if (properties.hasKey("showAdsLabel")) m_showAdsLabel = true;
            }
        } catch (const std::exception&) {
            // What was read before the bad member stays.
        }
    }
    // These follow the reading because they depend on it: a rewarded ad gets the close images, and
    // the strip's width depends on whether the link button is there.
    updateSkipImages(m_rewarded);
    updateControls();
    updateProgressViewFrame(frame());
}

void AdsVideoOverlay::setFrame(const ui::Rect& f) {
    // The base frame must be set first, as updateProgressViewFrame() takes the height from frame()
    // and only the width from its argument.
    ui::View::setFrame(f);
    const float w = f.width;
    const float h = f.height;
    if (AdsUtils::interfaceIdiomIsIpad()) {
        m_skipButton->setFrame({w - 53, 0, 53, 59});
        m_skipLabel->setFrame({w - 53, 23, 30, 30});
        m_linkButton->setFrame({w - 105, h - 75, 98, 75});
        m_adsLabel->setFrame({0, h - 26, w, 26});
    } else {
        m_skipButton->setFrame({w - 35, 0, 35, 39});
        m_skipLabel->setFrame({w - 35, 15, 20, 20});
        m_linkButton->setFrame({w - 70, h - 50, 65, 50});
        m_adsLabel->setFrame({0, h - 18, w, 20});
    }
    updateProgressViewFrame(f);
}

float AdsVideoOverlay::progressHeight() const {
    return AdsUtils::interfaceIdiomIsIpad() ? 62 : 41;
}

void AdsVideoOverlay::updateProgressViewFrame(const ui::Rect& f) {
    const bool pad = AdsUtils::interfaceIdiomIsIpad();
    const float height = progressHeight();
    // A hidden strip waits just below the bottom edge.
    const float top = frame().height - (m_progressView->isHidden() ? 0 : height);
    // What the strip leaves free, both margins included. On a phone 480 wide it runs from 15 to
    // 390 with the link button starting at 410; without the link it reaches 465, the same margin
    // of 15 on both sides.
    const float less = pad ? (m_linkDisabled ? 46 : 158) : (m_linkDisabled ? 30 : 105);
    m_progressView->setFrame({pad ? 23.0f : 15.0f, top, f.width - less, height});
    m_progressView->layoutSubviews();
}

void AdsVideoOverlay::updateSkipImages(bool close) {
    // The constructor has already set the skip pair, which matches m_skipIsClose being false, so
    // asking for that pair on a new overlay ends here.
    if (m_skipIsClose == close && !m_skipImage.empty()) return;
    m_skipIsClose = close;
    m_skipImage = AdsUtils::pathToImage(close ? "ads_close" : "ads_skip");
    m_skipImagePressed = AdsUtils::pathToImage(close ? "ads_close_down" : "ads_skip_down");
    m_skipButton->setName(m_skipImage);
    AdsUtils::setButtonImages(*m_skipButton, m_skipImage, m_skipImagePressed, close ? "X" : ">>",
              AdsUtils::interfaceIdiomIsIpad() ? 22 : 15);
}

void AdsVideoOverlay::setSkipCountdownShown(int left) {
    if (left >= 1) {
        m_skipLabel->setText(std::to_string(left));
        m_skipLabel->setHidden(false);
        m_skipButton->setHidden(true);
    } else {
        m_skipLabel->setHidden(true);
        m_skipButton->setHidden(false);
    }
}

void AdsVideoOverlay::updateControls() {
    m_linkButton->setHidden(m_linkDisabled);
    m_adsLabel->setHidden(!m_showAdsLabel);
    // An ad that cannot be skipped shows neither the countdown nor the button.
    if (m_skippable) {
        setSkipCountdownShown(m_skipCountdownSecs);
    } else {
        m_skipLabel->setHidden(true);
        m_skipButton->setHidden(true);
    }
}

void AdsVideoOverlay::onStart(double duration) {
    if (!m_skippable) return;
    const int whole = rounded(duration);
    // The viewer never waits longer than the ad runs: a countdown of 30 on an ad of 15.4 seconds
    // becomes 15. A duration that rounds below 1 counts as unknown and changes nothing.
    if (whole >= 1 && m_skipCountdownSecs > whole) m_skipCountdownSecs = whole;
    setSkipCountdownShown(m_skipCountdownSecs);
}

void AdsVideoOverlay::onUpdate(double current, double duration) {
    m_progressView->setElapsedTime(rounded(duration - current));
    // The test also keeps a zero or NaN duration out of the division.
    m_progressView->setProgress(duration > 0 ? static_cast<float>(current / duration) : 0.0f);
    // Runs only while the label is visible, so a button already offered is not taken back if
    // playback jumps to an earlier time. With a countdown of 5, a current time of 2.6 shows 2, and
    // 4.5 rounds to 5 and brings the button.
    if (m_skippable && !m_skipLabel->isHidden()) setSkipCountdownShown(m_skipCountdownSecs - rounded(current));
}

void AdsVideoOverlay::onTap(bool playing) {
    if (!playing) return;
    m_shouldShowProgress = !m_shouldShowProgress;
    // The strip slides in from below the bottom edge, or out to it, on the
    // window's frame clock; without a window it is where it ends at once.
    ui::Window* window = nullptr;
    // Goes on to the top of the chain, so the outermost window is the one used.
    for (ui::View* v = superview(); v; v = v->superview())
        if (auto* w = dynamic_cast<ui::Window*>(v)) window = w;
    // Unhidden before the frame is computed, because updateProgressViewFrame() puts a hidden strip
    // below the edge and the raised position is wanted here.
    m_progressView->setHidden(false);
    updateProgressViewFrame(frame());
    ui::Rect shown = m_progressView->frame();
    ui::Rect below = shown;
    below.y = frame().height;
    if (!window) {
        m_progressView->setHidden(!m_shouldShowProgress);
        updateProgressViewFrame(frame());
        return;
    }
    const bool show = m_shouldShowProgress;
    // Sliding in starts below the edge; sliding out starts from the raised frame set above.
    if (show) m_progressView->setFrame(below);
    // The callback may run after the overlay is gone, so it holds the strip weakly. It keeps this
    // tap's direction in its own copy, since the next tap flips the member.
    std::weak_ptr<VideoProgressView> strip = m_progressView;
    window->tweens().animate(m_progressView, STRIP_SLIDE_SECONDS, {show ? shown : below, std::nullopt},
                             [strip, show](bool finished) {
                                 auto view = strip.lock();
                                 if (view && finished && !show) view->setHidden(true);
                             });
}

void AdsVideoOverlay::onHidden() {
    // A viewer who followed the link may leave on coming back, whatever the countdown or
    // m_skippable says.
    if (!m_didOpenLink) return;
    m_skipLabel->setHidden(true);
    m_skipButton->setHidden(false);
}

void AdsVideoOverlay::onEnd() {
    for (ui::View* part : {static_cast<ui::View*>(m_adsLabel.get()), static_cast<ui::View*>(m_skipLabel.get()),
                           static_cast<ui::View*>(m_skipButton.get()), static_cast<ui::View*>(m_linkButton.get()),
                           static_cast<ui::View*>(m_progressView.get())})
        part->setHidden(true);
    m_shouldShowProgress = false;
    // A slide still running would go on moving the strip after the reset below.
    for (ui::View* v = superview(); v; v = v->superview())
        if (auto* w = dynamic_cast<ui::Window*>(v)) w->tweens().cancel(m_progressView.get());
    // The strip is hidden by now, so this parks it below the edge for the next ad.
    updateProgressViewFrame(frame());
    m_didOpenLink = false;
}

void AdsVideoOverlay::enableSkipButton() {
    m_skippable = true;
    // With no seconds left, updateControls() shows the button instead of the label.
    m_skipCountdownSecs = 0;
    updateControls();
}

void AdsVideoOverlay::skipTapped() {
    if (m_delegate) m_delegate->onSkipped();
}

void AdsVideoOverlay::linkTapped() {
    // Set before the delegate is told: opening the link may hide the player within that call, and
    // onHidden() depends on this flag.
    m_didOpenLink = true;
    if (m_delegate) m_delegate->onLinkTapped();
}

}  // namespace qcs::ads
