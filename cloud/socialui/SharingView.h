#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cloud/loginui/Button.h"
#include "cloud/loginui/ImageView.h"
#include "cloud/loginui/Label.h"
#include "cloud/loginui/StateImageButton.h"
#include "cloud/social/SocialServiceManager.h"
#include "cloud/social/SocialSharingRequest.h"
#include "cloud/socialui/SharingTextView.h"
#include "cloud/socialui/SharingViewDelegate.h"
#include "cloud/socialui/SocialImageView.h"
#include "cloud/socialui/SocialServiceSelectionView.h"

namespace social {

// The sharing dialog's view: a dimmed background and a card with a title,
// the item's picture, the editable text and the row of network buttons;
// below the card's corners a share button (shown only while a network is
// logged in) and a close button. Share posts the text to the logged-in
// networks through the service manager. Main thread only.
class SharingView : public qcs::ui::View {
public:
    // The manager must outlive the view.
    SharingView(const qcs::ui::Rect& frame, std::shared_ptr<SocialSharingRequest> request,
                SocialServiceManager& manager);
    ~SharingView() override;

    void setDelegate(SharingViewDelegate* delegate) { m_delegate = delegate; }
    SharingViewDelegate* delegate() const { return m_delegate; }
    const SocialSharingRequest& sharingRequest() const { return *m_sharingRequest; }

    // A hit on an image or on the content view itself is the background's.
    View* hitTest(qcs::ui::Point local) override;
    void onControlPressed(qcs::ui::Button& sender);
    // A network logged in or out: the share button shows while one is.
    void socialServiceLoggedInDidChange();

    // Its parts.
    qcs::ui::View& dimView() const { return *m_dimView; }
    qcs::ui::Button& backgroundView() const { return *m_backgroundView; }
    qcs::ui::View& sharingContentView() const { return *m_sharingContentView; }
    qcs::ui::ImageView& card() const { return *m_card; }
    qcs::ui::Label& titleLabel() const { return *m_titleLabel; }
    SocialImageView& imageView() const { return *m_imageView; }
    SharingTextView& textView() const { return *m_textView; }
    qcs::ui::ImageView& pencil() const { return *m_pencil; }
    qcs::ui::Label& shareToLabel() const { return *m_shareToLabel; }
    SocialServiceSelectionView& serviceSelectionView() const { return *m_serviceSelectionView; }
    qcs::ui::StateImageButton& shareButton() const { return *m_shareButton; }
    qcs::ui::StateImageButton& cancelButton() const { return *m_cancelButton; }
    // Never on this platform: it has no general share sheet.
    qcs::ui::StateImageButton* shareToOtherButton() const { return nullptr; }

    // Inserts a view below the dim view.
    void addBackgroundImageView(const std::shared_ptr<View>& view);

private:
    std::shared_ptr<qcs::ui::View> createSharingContentView();
    std::shared_ptr<qcs::ui::StateImageButton> createControlButtonFromImage(const std::string& image,
                                                                            const std::string& pressed);

    std::shared_ptr<SocialSharingRequest> m_sharingRequest;
    SocialServiceManager& m_manager;
    SharingViewDelegate* m_delegate = nullptr;
    std::shared_ptr<qcs::ui::View> m_dimView;
    std::shared_ptr<qcs::ui::Button> m_backgroundView;
    std::shared_ptr<qcs::ui::View> m_sharingContentView;
    std::shared_ptr<qcs::ui::ImageView> m_card;
    std::shared_ptr<qcs::ui::Label> m_titleLabel;
    std::shared_ptr<SocialImageView> m_imageView;
    std::shared_ptr<SharingTextView> m_textView;
    std::shared_ptr<qcs::ui::ImageView> m_pencil;
    std::shared_ptr<qcs::ui::Label> m_shareToLabel;
    std::shared_ptr<SocialServiceSelectionView> m_serviceSelectionView;
    std::shared_ptr<qcs::ui::StateImageButton> m_shareButton, m_cancelButton;
    std::vector<uint64_t> m_observers;
};

}  // namespace social
