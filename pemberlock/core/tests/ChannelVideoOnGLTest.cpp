// A channel clip as the build makes it and the local cloud serves it, played
// in the game's channel by the real movie (FFmpeg) on the real GL context:
// the player's view lies over the channel with the clip's pictures, and its
// controls take touches: the share button shares the video and pauses it,
// the close button brings the channel's page back; a rated video shows its
// age-rating badge at the top left.
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cloud/channel/Channel.h"
#include "cloud/channel/ChannelSharingDialog.h"
#include "cloud/channel/ChannelView.h"
#include "cloud/channel/ChannelWebView.h"
#include "cloud/loginui/KeyWindow.h"
#include "cloud/loginui/MoviePlayerView.h"
#include "cloud/loginui/MovieView.h"
#include "cloud/loginui/Window.h"
#include "engine/pf/WebView.h"
#include "engine/pf/webview/WebViewBackend.h"
#include "engine/pf/video/ExtraButton.h"
#include "engine/pf/video/ExtraLayer.h"
#include "engine/pf/video/FFmpegMovie.h"
#include "engine/pf/video/TSVideoPlayerDelegate.h"
#include "pemberlock/core/tests/OnlineGLGameTest.h"
#include "pemberlock/core/tests/ProgramRun.h"
#include "pemberlock/online/QuilmChannelService.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"
#include "testing/cloud/ConfigurationService.h"
#include "testing/cloud/PlaySetup.h"

namespace {

constexpr int kChannelWidth = 480, kChannelHeight = 320;

template <class T>
T* findChannelView(qcs::ui::View& view) {
    if (auto* v = dynamic_cast<T*>(&view)) return v;
    for (const auto& sub : view.subviews())
        if (T* found = findChannelView<T>(*sub)) return found;
    return nullptr;
}

class ChannelVideoOnGL : public OnlineGLGameTest {
protected:
    void SetUp() override {
        OnlineGLGameTest::SetUp();
        folders.addBuiltBundle();
        pf::FFmpegMovie::install();
    }
    void TearDown() override {
        endGLGame();
        channel::ChannelSharingDialog::setFactory(nullptr);
        pf::FFmpegMovie::uninstall();
        OnlineGLGameTest::TearDown();
    }
    // The game with the channel's clips on the cloud; configuration holds
    // the session's own keys besides the channel's addresses.
    void startGame(const std::map<std::string, std::string>& configuration) {
        cloud.service<localcloud::ConfigurationService>().setConfig("", configuration);
        const std::vector<std::string> problems = localcloud::setUpForPlay(cloud, gametest::binFolder() + "/cloud-files");
        ASSERT_TRUE(problems.empty()) << problems.front();
        setenv("TESSEL_CLOUD_URL", cloud.address().c_str(), 1);
        gl = std::make_unique<gametest::GLGame>(kChannelWidth, kChannelHeight);
    }
    channel::Channel* channelOf() {
        auto service = gl->lua().getCloudManager()->getService<QuilmChannelService>().lock();
        return service ? service->getChannel() : nullptr;
    }
    channel::ChannelView* view() { return channelOf() ? channelOf()->getView() : nullptr; }
    // The channel open, the page picks the build's H.264 clip; until its
    // player shows a picture.
    // more: further fields of the page's video record (",\"ageRating\":...").
    void playClip(const std::string& more = "") {
        ASSERT_TRUE(framesUntil("online.services.channel == true")) << "the channel service did not come up";
        ASSERT_TRUE(framesUntil("online.loggedIn == true"));
        run("NATIVE.background = false setBGColor(32, 64, 96)");
        run("online.openFromMenu('channel')");
        ASSERT_TRUE(framesUntil("online.channelOpening == false"));
        ASSERT_NE(view(), nullptr) << "the channel did not open";
        view()->getWebView()->getWebView()->getBackend()->evaluateScript(
            "send('Quilm.Platform.Channel.v2.openVideo({\"id\":\"levels-1\",\"contentUrl\":\"" + cloud.address() +
            "/cdn/channel_levels.mp4\",\"title\":\"Three shots, one tower\",\"length\":6000" + more +
            "})')");
        ASSERT_TRUE(framesUntil([&] {
            player = findChannelView<qcs::ui::MoviePlayerView>(window());
            return player && player->player()->getMovie() &&
                   player->player()->getMovie()->getPlaybackState() == pf::MovieBackend::PLAYBACK_PLAYING;
        })) << "the clip does not play";
        // Held at once: a loaded machine's slow frames must not let it run to its end.
        player->player()->pause();
        ASSERT_TRUE(framesUntil([&] {
            pf::MovieBackend::Picture p;
            return player->player()->getMovie()->currentPicture(p);
        })) << "the clip shows no picture";
        ASSERT_NE(dynamic_cast<pf::FFmpegMovie*>(player->player()->getMovie()), nullptr)
            << "the channel's movie is not the real one";
        EXPECT_EQ(eval("online.channelScreen().state"), "playing");
    }
    // Holds the clip at a time, its picture there.
    void holdAt(double seconds) {
        pf::MovieBackend* movie = player->player()->getMovie();
        movie->pause();
        movie->setCurrentPlaybackTime(seconds);
        pf::MovieBackend::Picture p;
        ASSERT_TRUE(framesUntil([&] { return movie->currentPicture(p) && std::abs(p.time - seconds) < 0.02; }))
            << "the picture shown is at " << p.time << " s";
        loop.useManualClock(16667);
        for (int i = 0; i < 3; ++i) frame();
    }
    void tap(float x, float y) {
        framework::TouchEvent t;
        t.id = 7;
        t.x = x;
        t.y = y;
        gl->app().touchBegan(t);
        frame();
        gl->app().touchEnded(t);
        frame();
    }
    qcs::ui::Window& window() { return *gl->app().getKeyWindow(); }

    qcs::ui::MoviePlayerView* player = nullptr;
};

// Without sharing (the session turns every network off) the player shows
// the clip alone under its close button.
TEST_F(ChannelVideoOnGL, TheChannelsClipPlaysInItsPlayerOverTheChannel) {
    startGame({{"social.showFacebook", "0"}, {"social.showTwitter", "0"}, {"social.showWeibo", "0"},
               {"social.showOther", "0"}});
    playClip();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->player()->getExtraButtons().empty()) << "no share button without sharing";
    holdAt(2.0);
    const testing_support::Picture shown = screen();
    ASSERT_EQ(shown.width, kChannelWidth);
    ASSERT_EQ(shown.height, kChannelHeight);
    // The close button's corner is left out: its face is the bundle's image.
    const pf::TSVideoPlayerView::Frame close = player->player()->getView().closeButtonFrame;
    testing_support::TempDir kept;
    EXPECT_TRUE(testing_support::matchesGolden(
        testing_support::crop(shown, 0, 0, int(close.x) - 2, kChannelHeight),
        testing_support::sourcePath("pemberlock/core/tests/golden/channel-video-playing.png"), 24,
        testing_support::keptFolderFor(kept.path())));
}

// The share button (the channel's image, or its drawn face) shares the
// video through the game's sharing card and pauses it.
TEST_F(ChannelVideoOnGL, TheShareButtonSharesTheVideoAndPausesIt) {
    startGame({});
    playClip();
    ASSERT_NE(player, nullptr);
    const auto& buttons = player->player()->getExtraButtons();
    ASSERT_EQ(buttons.size(), 1u) << "no share button";
    EXPECT_EQ(buttons[0]->getButtonId(), "share");
    EXPECT_EQ(buttons[0]->getImage(), std::string(channel::Channel::IMAGES_PATH) + "/share_vid_player.png");
    const pf::TSVideoPlayerView::Frame share = buttons[0]->getFrame();
    ASSERT_GT(share.width, 0) << "the share button has no face to press";
    ASSERT_GT(share.height, 0);
    ASSERT_TRUE(buttons[0]->isInMovieView());
    EXPECT_EQ(buttons[0]->getAlpha(), 1.0f);
    holdAt(1.0);
    player->player()->resume();
    frame();
    const channel::Channel& shown = *channelOf();
    EXPECT_EQ(shown.getSharingRequest().sharingType, 0);

    tap(share.x + share.width / 2, share.y + share.height / 2);
    EXPECT_EQ(shown.getSharingRequest().sharingType, 1) << "the share button did not share";
    EXPECT_TRUE(player->player()->isPaused()) << "sharing pauses the video";
    EXPECT_EQ(eval("online.channelScreen().state"), "playing");
}

// A tap beside the share button is a tap on the movie (it hides the
// button); the close button ends the video and the channel's page is back,
// the player gone.
TEST_F(ChannelVideoOnGL, TheCloseButtonBringsThePageBack) {
    startGame({});
    playClip();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->player()->getExtraButtons().size(), 1u);
    tap(40, kChannelHeight - 40);
    EXPECT_EQ(player->player()->getExtraButtons()[0]->getAlpha(), 0.0f) << "a tap on the movie hides its buttons";
    EXPECT_EQ(channelOf()->getSharingRequest().sharingType, 0);
    const pf::TSVideoPlayerView::Frame close = player->player()->getView().closeButtonFrame;
    EXPECT_EQ(close.x, kChannelWidth - 74);
    tap(close.x + close.width / 2, close.y + close.height / 2);
    ASSERT_TRUE(framesUntil("online.channelScreen() ~= nil and online.channelScreen().state == 'shown'"))
        << "the close button did not end the video";
    ASSERT_TRUE(framesUntil([&] { return findChannelView<qcs::ui::MoviePlayerView>(window()) == nullptr; }))
        << "the player stays on the screen";
    EXPECT_EQ(channelOf()->getSharingRequest().sharingType, 0) << "the close button shared";
}

// With age ratings on, a video rated 12 shows the bundle's badge at the top
// left (the third position: the margin, the row below the close button) for
// its first seconds, then it fades; an unknown rating shows none.
TEST_F(ChannelVideoOnGL, ARatedVideoShowsItsAgeBadgeAtTheTopLeft) {
    startGame({{"social.showFacebook", "0"}, {"social.showTwitter", "0"}, {"social.showWeibo", "0"},
               {"social.showOther", "0"}, {"channel.videoAgeRating", "1"}});
    playClip(",\"ageRating\":\"FI_12\"");
    ASSERT_NE(player, nullptr);
    const auto& layers = player->player()->getExtraLayers();
    ASSERT_EQ(layers.size(), 1u);
    pf::ExtraLayer& badge = *layers[0];
    EXPECT_NE(badge.getImage().find("/channel/age_rate_12.png"), std::string::npos) << badge.getImage();
    EXPECT_EQ(badge.getImageWidth(), 40) << "the bundle has the badge";
    EXPECT_TRUE(badge.isInMovieView());
    const pf::TSVideoPlayerView::Frame f = badge.getFrame();
    EXPECT_EQ(f.x, pf::TSVideoPlayerDelegate::OVERLAY_MARGIN);
    EXPECT_EQ(f.y, pf::TSVideoPlayerDelegate::LAYER_ROW_Y);
    EXPECT_FLOAT_EQ(badge.getDurationInSeconds(), 3.0f);
    holdAt(2.0);
    // Shown afresh on the manual clock, so that a slow start has not used up
    // its seconds before the picture is taken.
    badge.setVisibility(1.0f, true);
    frame();
    const testing_support::Picture shown = screen();
    const uint32_t middle = shown.at(int(f.x + 20), int(f.y + 8));
    EXPECT_GT(int(middle & 0xFF), 0xC0) << "the badge's amber";
    EXPECT_LT(int((middle >> 16) & 0xFF), 0x40);
    const pf::TSVideoPlayerView::Frame close = player->player()->getView().closeButtonFrame;
    testing_support::TempDir kept;
    EXPECT_TRUE(testing_support::matchesGolden(
        testing_support::crop(shown, 0, 0, int(close.x) - 2, kChannelHeight),
        testing_support::sourcePath("pemberlock/core/tests/golden/channel-video-age-rating.png"), 24,
        testing_support::keptFolderFor(kept.path())));
    // Its seconds over, it fades out.
    for (int i = 0; i < 260; ++i) frame();
    EXPECT_LT(badge.getAlpha(), 0.01f);

    // A rating the channel has no badge for: a layer with no picture.
    const std::string badgeImage = badge.getImage();
    player->player()->pause();
    view()->getWebView()->getWebView()->getBackend()->evaluateScript(
        "send('Quilm.Platform.Channel.v2.openVideo({\"id\":\"levels-2\",\"contentUrl\":\"" + cloud.address() +
        "/cdn/channel_levels.mp4\",\"title\":\"Again\",\"length\":6000,\"ageRating\":\"PG\"})')");
    ASSERT_TRUE(framesUntil([&] {
        player = findChannelView<qcs::ui::MoviePlayerView>(window());
        return player && player->player()->getExtraLayers().size() == 1 &&
               player->player()->getExtraLayers()[0]->getImage() != badgeImage;
    }));
    EXPECT_EQ(player->player()->getExtraLayers()[0]->getImageWidth(), 0);
}

}  // namespace
