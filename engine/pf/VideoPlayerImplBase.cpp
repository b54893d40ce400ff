/*
 * Walks a play list item by item and tells the listeners what happens on the way. The current item
 * goes to the platform's playMovie; when the movie stops, announceEnd reports it, advances the
 * index and plays again, until the list runs out and announcePlayListEnd closes the view.
 * Listeners may change the list or release the player from a callback, so the announcements work
 * on copies, hold a reference to this object and test the player pointer, which detach sets to
 * null.
 */
#include "engine/pf/VideoPlayerImplBase.h"

#include "engine/lang/Ptr.h"

namespace pf {

VideoPlayerImplBase::VideoPlayerImplBase(VideoPlayer* p) : player(p) {}

VideoPlayerImplBase::~VideoPlayerImplBase() = default;

bool VideoPlayerImplBase::play() {
    currentIndex = 0;
    return playCurrent();
}

bool VideoPlayerImplBase::addExtraButton(const std::string& id, const std::string& image, int position) {
    for (const ExtraButtonInfo& b : extraButtons)
        if (b.id == id || b.position == position) return false;
    extraButtons.push_back(ExtraButtonInfo{id, image, position});
    return true;
}

void VideoPlayerImplBase::addExtraLayer(const std::string& image, float seconds, int position,
                                        const std::string& text, const std::string& auxText, float auxValue) {
    dropPlayedLayers();
    ExtraLayerInfo layer;
    layer.image = image;
    layer.text = text;
    layer.auxText = auxText;
    layer.position = position;
    layer.seconds = seconds;
    layer.auxValue = auxValue;
    extraLayers.push_back(layer);
}

VideoPlayerPlayListItem VideoPlayerImplBase::currentItem() const {
    // An index past the end, as after the last item, gives a default item with an empty url
    // instead of a read outside the list.
    if (currentIndex >= 0 && static_cast<std::size_t>(currentIndex) < playList.size())
        return playList[static_cast<std::size_t>(currentIndex)];
    return VideoPlayerPlayListItem{};
}

void VideoPlayerImplBase::announceStart() {
    lang::Ptr<VideoPlayerImplBase> keep(this);
    const VideoPlayerPlayListItem item = currentItem();
    forEachListener([&](VideoPlayerListener* l) { l->onVideoStarted(player, VideoPlayerPlayListItem(item)); });
}

void VideoPlayerImplBase::announceLoaded() {
    lang::Ptr<VideoPlayerImplBase> keep(this);
    const VideoPlayerPlayListItem item = currentItem();
    forEachListener([&](VideoPlayerListener* l) { l->onVideoLoaded(player, VideoPlayerPlayListItem(item)); });
}

void VideoPlayerImplBase::announcePlay(float position) {
    std::vector<CuePoint> reached;
    std::vector<CuePoint> left;
    // With points at 5, 12 and 20 seconds and position 12, those at 5 and 12 are reported and 20
    // stays for a later call.
    for (const CuePoint& c : cuePoints) (c.time <= position ? reached : left).push_back(c);
    if (reached.empty()) return;
    // The reached points are taken out before the callbacks run, so a listener that sets new cue
    // points keeps them.
    cuePoints.swap(left);
    lang::Ptr<VideoPlayerImplBase> keep(this);
    forEachListener([&](VideoPlayerListener* l) { l->onCuePointsReached(player, std::vector<CuePoint>(reached)); });
}

void VideoPlayerImplBase::announceEnd(int reason, float position, float duration) {
    lang::Ptr<VideoPlayerImplBase> keep(this);
    const VideoPlayerPlayListItem item = currentItem();
    forEachListener([&](VideoPlayerListener* l) {
        l->onVideoEnded(player, VideoPlayerPlayListItem(item), reason, position, duration);
    });
    // A listener may have released the player; then no further item may start.
    if (player == nullptr) return;
    currentIndex += 1;
    extraLayers.clear();
    if (!playCurrent()) announcePlayListEnd();
}

void VideoPlayerImplBase::announcePlayListEnd() {
    lang::Ptr<VideoPlayerImplBase> keep(this);
    // Closing comes before the callbacks so that a video a listener starts from onPlayListEnded is
    // not closed again.
    close();
    const std::vector<VideoPlayerPlayListItem> list = playList;
    forEachListener([&](VideoPlayerListener* l) {
        l->onPlayListEnded(player, std::vector<VideoPlayerPlayListItem>(list));
    });
}

void VideoPlayerImplBase::announceCloseButtonPressed() {
    lang::Ptr<VideoPlayerImplBase> keep(this);
    forEachListener([&](VideoPlayerListener* l) { l->onCloseButtonPressed(player); });
}

void VideoPlayerImplBase::announceExtraButtonPressed(const std::string& id) {
    lang::Ptr<VideoPlayerImplBase> keep(this);
    forEachListener([&](VideoPlayerListener* l) { l->onExtraButtonPressed(player, std::string(id)); });
}

void VideoPlayerImplBase::addListener(VideoPlayerListener* listener) {
    if (listener != nullptr) listeners.insert(listener);
}

void VideoPlayerImplBase::removeListener(VideoPlayerListener* listener) {
    if (listener != nullptr) listeners.erase(listener);
}

void VideoPlayerImplBase::dropPlayedLayers() {
    // Layers belong to the list they were added for: once that list has
    // played, a new list starts without them.
    if (layersPlayed) extraLayers.clear();
    // Only the first change after a play clears the old layers: of three layers added then, the
    // first call drops the played ones and all three new ones stay.
    layersPlayed = false;
}

void VideoPlayerImplBase::setVideo(const std::string& url, float startPosition) {
    dropPlayedLayers();
    currentIndex = 0;
    playList.clear();
    setPlayListItem(VideoPlayerPlayListItem{url, 2, startPosition});
}

void VideoPlayerImplBase::setPlayListItem(const VideoPlayerPlayListItem& item) {
    currentIndex = 0;
    playList.assign(1, item);
}

void VideoPlayerImplBase::setPlayList(const std::vector<VideoPlayerPlayListItem>& items) {
    dropPlayedLayers();
    currentIndex = 0;
    playList = items;
}

bool VideoPlayerImplBase::isPlayListFinished() const {
    return currentIndex < 0 || static_cast<std::size_t>(currentIndex) >= playList.size();
}

bool VideoPlayerImplBase::playCurrent() {
    if (player == nullptr) return false;
    // With loop on and two items, the end of index 1 moves the index to 2, which wraps to 0 here.
    // An empty list is still finished at 0, so the next check returns false.
    if (loop && isPlayListFinished()) currentIndex = 0;
    if (isPlayListFinished()) return false;
    // A copy, because playMovie reports the start first and a listener may then replace the list.
    const VideoPlayerPlayListItem item = playList[static_cast<std::size_t>(currentIndex)];
    layersPlayed = true;
    return playMovie(item.url, item.mode == 2, item.startPosition);
}

void VideoPlayerImplBase::setCloseButtonImages(const std::string& normal, const std::string& pressed) {
    closeButtonImage = normal;
    closeButtonPressedImage = pressed;
}

void VideoPlayerImplBase::detach() {
    lang::Ptr<VideoPlayerImplBase> keep(this);
    close();
    player = nullptr;
}

}  // namespace pf
