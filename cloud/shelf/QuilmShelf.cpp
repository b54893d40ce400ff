#include "cloud/shelf/QuilmShelf.h"

#include <utility>

#include "cloud/core/Identity.h"
#include "cloud/shelf/QuilmShelfImpl.h"
#include "cloud/shelf/ShelfAdsAdapter.h"

namespace quilmshelf {

namespace {

// The cloud's own answers: the identity says whether it is offered the ads
// service, and the shelf's manager is the cloud ads manager.
QuilmShelf::Options cloudOptions() {
    QuilmShelf::Options options;
    options.adsAvailable = [](qcs::Identity* identity) { return identity && identity->isServiceAvailable("ads"); };
    options.createAdsManager = &ShelfAdsAdapter::create;
    return options;
}

}  // namespace

QuilmShelf::QuilmShelf(gr::Context* context, qcs::Identity* identity)
    : QuilmShelf(context, identity, cloudOptions()) {}

QuilmShelf::QuilmShelf(gr::Context* context, qcs::Identity* identity, Options options)
    : m_impl(new Impl(context, identity, std::move(options))) {
    // The first load shows the catalog kept by an earlier run.
    Impl::startLoad(m_impl, nullptr);
}

QuilmShelf::~QuilmShelf() = default;

void QuilmShelf::setAllowed(bool allowed) {
    m_impl->allowed = allowed;
}

void QuilmShelf::setInputCapturing(bool capturing) {
    m_impl->inputCapturing = capturing;
}

bool QuilmShelf::isCapturingInput() const {
    // Nothing drawn, nothing captured: a build that failed while the panel
    // was out must not keep the game's touches.
    const Impl& impl = *m_impl;
    if (!impl.inputCapturing || !impl.assets || impl.assets->items.empty()) return false;
    return impl.state == STATE_DRAGGING || impl.state == STATE_CLOSING || impl.state == STATE_OPENING ||
           impl.state == STATE_OPEN;
}

void QuilmShelf::update(float dt) {
    m_impl->update(dt);
}

void QuilmShelf::render() {
    m_impl->render();
}

}  // namespace quilmshelf
