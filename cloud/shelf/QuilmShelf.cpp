#include "cloud/shelf/QuilmShelf.h"

#include <utility>

#include "cloud/shelf/QuilmShelfImpl.h"

namespace quilmshelf {

QuilmShelf::QuilmShelf(gr::Context* context, qcs::Identity* identity) : QuilmShelf(context, identity, Options()) {}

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
