/*
 * Keeps the installed factory in a function-local static, built on first use, so that setFactory
 * works even while other globals are still being initialized.
 */
#include "cloud/channel/ChannelSharingDialog.h"

#include <utility>

namespace channel {

namespace {

ChannelSharingDialog::Factory& factory() {
    static ChannelSharingDialog::Factory installed;
    return installed;
}

}  // namespace

void ChannelSharingDialog::setFactory(Factory made) {
    factory() = std::move(made);
}

std::unique_ptr<ChannelSharingDialog> ChannelSharingDialog::create(int x, int y, int width, int height,
                                                                   const social::SharingRequest& request,
                                                                   Completed completed, Dismissed dismissed) {
    // Calling an empty std::function throws std::bad_function_call, so the factory is tested
    // first.
    if (!factory()) return nullptr;
    return factory()(x, y, width, height, request, std::move(completed), std::move(dismissed));
}

}  // namespace channel
