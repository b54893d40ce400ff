/*
 * Builds the sharing dialog and turns its button presses into posts or notices to the delegate.
 * The constructor stacks the dim view, a background control and, inside that, the content with the
 * card. The three controls share onControlPressed, which posts, closes or ends the editing
 * depending on the sender. Login and logout notifications add or remove the share button, and the
 * manager's responses return to the delegate through a weak reference to the view.
 */
#include "cloud/socialui/SharingView.h"

#include <cmath>

#include "cloud/loginui/LoginUILanguage.h"
#include "cloud/loginui/PixelImage.h"
#include "cloud/social/SocialLog.h"
#include "cloud/social/SocialNotificationCenter.h"
#include "cloud/social/SocialServiceUtils.h"
#include "cloud/socialui/ArgbColor.h"
#include "cloud/socialui/SharingViewLayout.h"

namespace social {

namespace {

constexpr uint32_t DIM = 0xB3000000u;  // black at 0.7
constexpr uint32_t WHITE = 0xFFFFFFFFu;
// A card whose image is missing still holds the post.
constexpr float FALLBACK_CARD_WIDTH = 400;
constexpr float FALLBACK_CARD_HEIGHT = 250;
constexpr uint32_t FALLBACK_CARD_COLOUR = 0xFF2B2B2Bu;


// The layout takes the sizes of the card and the pencil from their image files, before any view
// shows them.
qcs::ui::Size imageSize(const std::string& name) {
    return qcs::ui::PixelImage::bundleImageSize(SocialServiceUtils::getImagePath(name));
}

// The background: a control that takes the touches its children leave,
// unlike a button, which takes all of them.
class BackgroundControl : public qcs::ui::Button {
public:
    using qcs::ui::Button::Button;
    // Naming View::hitTest skips the button's own version, so the text field and the buttons
    // inside still get their touches.
    View* hitTest(qcs::ui::Point local) override { return View::hitTest(local); }
};

std::string join(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
    return text;
}

}  // namespace

SharingView::SharingView(const qcs::ui::Rect& frame, std::shared_ptr<SocialSharingRequest> request,
                         SocialServiceManager& manager)
    : qcs::ui::View(frame),
      m_sharingRequest(request ? std::move(request) : std::make_shared<SocialSharingRequest>()),
      m_manager(manager) {
    // Subviews added later lie on top, so the dim view comes first and the background control,
    // with the content inside it, covers it.
    m_dimView = std::make_shared<qcs::ui::View>(bounds());
    m_dimView->setBackgroundColor(DIM);
    addSubview(m_dimView);
    m_backgroundView = std::make_shared<BackgroundControl>(bounds());
    m_backgroundView->setAction([this](qcs::ui::Button& sender) { onControlPressed(sender); });
    addSubview(m_backgroundView);
    // The background control must exist by now, since the content takes its size from it.
    m_sharingContentView = createSharingContentView();
    m_backgroundView->addSubview(m_sharingContentView);
    // After the network buttons, which observe first and so are up to date
    // when this view asks them.
    SocialNotificationCenter& center = SocialNotificationCenter::defaultCenter();
    for (const std::string* name : {&SOCIAL_SERVICE_LOGGED_IN_NOTIFICATION, &SOCIAL_SERVICE_LOGGED_OUT_NOTIFICATION})
        m_observers.push_back(center.addObserver(*name, [this](const auto&) { socialServiceLoggedInDidChange(); }));
}

SharingView::~SharingView() {
    SOCIAL_LOG("Social", lang::log::LEVEL_DEBUG, "SharingView - dealloc");
    // The observers capture this and must not outlive the view.
    for (uint64_t id : m_observers) SocialNotificationCenter::defaultCenter().removeObserver(id);
}

std::shared_ptr<qcs::ui::StateImageButton> SharingView::createControlButtonFromImage(const std::string& image,
                                                                                     const std::string& pressed) {
    auto button = std::make_shared<qcs::ui::StateImageButton>();
    button->setBackgroundImage(qcs::ui::Button::Normal, SocialServiceUtils::getImagePath(image));
    // With no pressed image named, the highlighted state is left unset.
    if (!pressed.empty())
        button->setBackgroundImage(qcs::ui::Button::Highlighted, SocialServiceUtils::getImagePath(pressed));
    button->setAction([this](qcs::ui::Button& sender) { onControlPressed(sender); });
    // The frame comes from the image, so this follows the setting of the images; the caller reads
    // the size to place the button.
    button->sizeToFit();
    return button;
}

// Builds the content from the card outwards and returns it unattached. The order matters, because
// most frames derive from an earlier one: the text box from the picture, the label from the text
// box, the network row from the label, and the two round-the-corner buttons from the card.
std::shared_ptr<qcs::ui::View> SharingView::createSharingContentView() {
    using qcs::ui::Rect;
    using L = SharingViewLayout;
    const std::string font = L::fontName();
    auto content = std::make_shared<qcs::ui::View>(m_backgroundView->bounds());
    const Rect cb = content->bounds();

    m_card = std::make_shared<qcs::ui::ImageView>();
    m_card->setImageName(SocialServiceUtils::getImagePath("dialog_bg"));
    qcs::ui::Size card = imageSize("dialog_bg");
    // A size of zero or less means there is no usable image, so the card gets a scaled default
    // size and a plain colour.
    if (card.width <= 0 || card.height <= 0) {
        card = {FALLBACK_CARD_WIDTH * L::multiplier(), FALLBACK_CARD_HEIGHT * L::multiplier()};
        m_card->setBackgroundColor(FALLBACK_CARD_COLOUR);
    }
    const float Dw = card.width, Dh = card.height;
    // The card is centred: in a content of 1000 by 600, a card of 400 by 250 starts at 300, 175.
    m_card->setFrame({cb.width / 2 - Dw / 2, cb.height / 2 - Dh / 2, Dw, Dh});
    m_card->setUserInteractionEnabled(true);
    content->addSubview(m_card);

    m_titleLabel = std::make_shared<qcs::ui::Label>(Rect{0.1f * Dw, L::titleInsetTop(), 0.8f * Dw, L::titleHeight()});
    m_titleLabel->setText(m_sharingRequest->title
                              ? qcs::localizedString("quilm_share_title_with", "Share %s", *m_sharingRequest->title)
                              : qcs::localizedString("quilm_share_title", "Share"));
    m_titleLabel->setFont(font, int(L::titleHeight()));
    m_titleLabel->setTextColor(WHITE);
    m_titleLabel->setAlignment(qcs::ui::Label::AlignCenter);
    m_card->addSubview(m_titleLabel);

    const Rect image = L::imageViewFrame();
    m_imageView = std::make_shared<SocialImageView>(image);
    m_card->addSubview(m_imageView);
    // Without a URL the picture view stays in place but is given nothing to load.
    if (m_sharingRequest->imageURL) m_imageView->setImageURL(m_sharingRequest->imageURL->text());

    // The text box leaves the same margin on the right as the picture has on the left. With a card
    // 400 wide and a picture at 20, 120 wide, an inset of 10 gives left = 150 and a width of 230,
    // so the box ends at 380.
    const float left = image.x + image.width + L::rightPanelInsetLeft();
    m_textView = std::make_shared<SharingTextView>(
        Rect{left, image.y + L::textViewInsetTop(), Dw - left - image.x, L::textViewHeight()});
    m_textView->setFillColor(argbColor(SocialServiceUtils::disabledGray()));
    m_textView->setBorderColor(argbColor(SocialServiceUtils::borderGray()));
    m_textView->setTextColour(argbColor(SocialServiceUtils::textGray()));
    m_textView->setTextFont(font, L::textViewFontSize());
    m_textView->setText(m_sharingRequest->text.value_or(""));
    // Shown all selected: the player types over it or edits it.
    m_textView->selectAll();
    m_card->addSubview(m_textView);

    // The pencil sits in the lower right corner of the text box, but as a child of the card, so
    // its frame is in card coordinates.
    const Rect t = m_textView->frame();
    const qcs::ui::Size pencil = imageSize("pencil");
    m_pencil = std::make_shared<qcs::ui::ImageView>(Rect{t.right() - L::pencilInset() - pencil.width,
                                                         t.bottom() - L::pencilInset() - pencil.height, pencil.width,
                                                         pencil.height});
    m_pencil->setImageName(SocialServiceUtils::getImagePath("pencil"));
    m_card->addSubview(m_pencil);

    m_shareToLabel =
        std::make_shared<qcs::ui::Label>(Rect{left, t.bottom() + L::rightPanelInsetBottom(), t.width, L::shareToLabelHeight()});
    m_shareToLabel->setText(qcs::localizedString("quilm_share_to", "Share to..."));
    m_shareToLabel->setFont(font, int(L::shareToLabelHeight()));
    m_shareToLabel->setTextColor(WHITE);
    m_card->addSubview(m_shareToLabel);

    // Unlike the text box, this row runs on to the card's right edge.
    m_serviceSelectionView = std::make_shared<SocialServiceSelectionView>(
        Rect{left, m_shareToLabel->frame().bottom() + L::serviceButtonInsetTop(), Dw - left, L::serviceButtonHeight()},
        m_manager);
    m_card->addSubview(m_serviceSelectionView);

    // The two buttons overlap the card's corners, so they are children of the content and placed
    // by the card's frame in it.
    const Rect c = m_card->frame();
    m_shareButton = createControlButtonFromImage("check_normal_state", "check_press_state");
    const qcs::ui::Size share{m_shareButton->frame().width, m_shareButton->frame().height};
    // This is the button's centre, a quarter of its size inside the corner. For a corner at 700,
    // 425 and a button of 80 by 80 the centre is 680, 405, and the button reaches 20 beyond both
    // edges.
    const float shareX = c.x + Dw - share.width / 4, shareY = c.y + Dh - share.height / 4;
    m_shareButton->setFrame({shareX - share.width / 2, shareY - share.height / 2, share.width, share.height});
    // The button is built in either case and merely left out while no network is selected, so that
    // socialServiceLoggedInDidChange can add it later.
    if (m_serviceSelectionView->isAnyServiceSelected()) content->addSubview(m_shareButton);

    m_cancelButton = createControlButtonFromImage("close_normal_state", "close_press_state");
    const qcs::ui::Rect cancel = m_cancelButton->frame();
    // The offset uses the share button's size, not this one's own, so both centres lie equally far
    // inside their corners and at one height even if the images differ in size.
    m_cancelButton->setFrame({c.x + share.width / 4 - cancel.width / 2, shareY - cancel.height / 2, cancel.width,
                              cancel.height});
    content->addSubview(m_cancelButton);
    return content;
}

// Redirected hits reach onControlPressed with the background as sender, so a tap on the card or
// the picture ends the editing like a tap beside the card.
qcs::ui::View* SharingView::hitTest(qcs::ui::Point local) {
    View* hit = View::hitTest(local);
    if (hit && (hit == m_sharingContentView.get() || dynamic_cast<qcs::ui::ImageView*>(hit) ||
                dynamic_cast<SocialImageView*>(hit)))
        return m_backgroundView.get();
    return hit;
}

void SharingView::onControlPressed(qcs::ui::Button& sender) {
    if (&sender == m_shareButton.get()) {
        const std::vector<std::string> services = m_serviceSelectionView->selectedServices();
        if (services.empty()) return;
        SOCIAL_LOG("Social", lang::log::LEVEL_INFO, "Posting to services: %s", join(services).c_str());
        // The delegate hears of the start before the request goes out, so it is ready for
        // responses that arrive at once; SharingViewController sets its pending flag in this call.
        if (m_delegate) m_delegate->sharingViewStartSharing(*this);
        // The edited text is written back, so sharingRequest also returns what was posted.
        m_sharingRequest->text = m_textView->text();
        // A post of its own: a later edit must not change one still queued.
        auto post = std::make_shared<SocialSharingRequest>(*m_sharingRequest);
        std::weak_ptr<View> weak = weak_from_this();
        m_manager.startRequest(post, services, [weak](const std::vector<SocialServiceResponse>& responses) {
            // If the view is gone or its delegate cleared when the responses come, they are
            // dropped here.
            auto self = std::static_pointer_cast<SharingView>(weak.lock());
            if (self && self->m_delegate) self->m_delegate->sharingViewDidShare(*self, responses);
        });
    } else if (&sender == m_cancelButton.get()) {
        if (m_delegate) m_delegate->sharingViewDidClose(*this);
    } else if (&sender == m_backgroundView.get()) {
        m_textView->resignFirstResponder();
    }
}

// Follows the network buttons' selection, not the notification's content: the share button goes
// only when the last selected network logs out. The superview check keeps a second login from
// adding it again.
void SharingView::socialServiceLoggedInDidChange() {
    if (m_serviceSelectionView->isAnyServiceSelected()) {
        if (!m_shareButton->superview()) m_sharingContentView->addSubview(m_shareButton);
    } else {
        m_shareButton->removeFromSuperview();
    }
}

// Puts the view at the bottom using addSubview alone: the others are taken out and added again in
// their old order, so dim, background becomes view, dim, background. The vector's shared pointers
// keep them alive while they are detached. A second call puts its view below the first one's.
void SharingView::addBackgroundImageView(const std::shared_ptr<View>& view) {
    std::vector<std::shared_ptr<View>> above = subviews();
    for (const auto& v : above) v->removeFromSuperview();
    addSubview(view);
    for (const auto& v : above) addSubview(v);
}

}  // namespace social
