#include "cloud/ads/VideoEndCard.h"

#include <memory>

#include "engine/pf/MainThread.h"

namespace qcs::ads {

namespace {

// This program shows no web pages: the load fails, as a page that cannot
// load would, one turn later.
class NoEndCard : public VideoEndCard {
public:
    explicit NoEndCard(Listener* listener) : m_listener(listener) {}
    ~NoEndCard() override { *m_alive = false; }
    void load(const std::string&, const std::string&) override {
        pf::runLaterOnMainThread([alive = m_alive, listener = m_listener] {
            if (*alive && listener) listener->onEndCardLoaded(false);
        });
    }
    void present() override {}
    void detach() override { m_listener = nullptr; *m_alive = false; }

private:
    Listener* m_listener;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

VideoEndCard::Factory& factory() {
    static VideoEndCard::Factory f;
    return f;
}

}  // namespace

void VideoEndCard::setFactory(Factory f) {
    factory() = std::move(f);
}

std::unique_ptr<VideoEndCard> VideoEndCard::create(Listener* listener) {
    if (factory()) return factory()(listener);
    return std::make_unique<NoEndCard>(listener);
}

}  // namespace qcs::ads
