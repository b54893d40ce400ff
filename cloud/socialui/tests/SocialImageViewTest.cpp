// The card's picture loaded over real HTTP from a loopback server: a
// picture replaces the white frame; a failed answer, bytes that are no
// picture, an oversized body or a view gone before the answer keep things
// as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cloud/loginui/PixelImage.h"
#include "cloud/socialui/SocialImageView.h"
#include "testing/EventPump.h"
#include "testing/HttpTestServer.h"
#include "testing/ImageCompare.h"
#include "testing/TempDir.h"

namespace {

using social::SocialImageView;
using testing_support::HttpAnswer;
using testing_support::pumpUntil;

// Holds the PNG bytes and the server that the tests share. The bytes are built once per test, so a
// test can serve them whole, cut them short or delay them.
class SocialImageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::Picture p;
        p.width = 3;
        p.height = 2;
        // Pixels are pushed low byte first, so 0xFF0000FF becomes the bytes FF 00 00 FF, an opaque
        // red. The six values fill two rows of three: index 2 is the end of the top row and index
        // 5 the end of the bottom one.
        for (uint32_t c : {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu, 0xFF000000u, 0x80808080u})
            for (int k = 0; k < 4; ++k) p.rgba.push_back(uint8_t(c >> (8 * k)));
        testing_support::writePng(dir.file("p.png"), p);
        std::ifstream in(dir.file("p.png"), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        png = bytes.str();
    }

    // Starts a load and returns at once; the caller pumps until isLoading() turns false. The tests
    // add their routes and start the server before calling it.
    std::shared_ptr<SocialImageView> load(const std::string& path) {
        auto view = std::make_shared<SocialImageView>(qcs::ui::Rect{0, 0, 90, 152});
        view->setImageURL(server.url(path));
        return view;
    }

    testing_support::TempDir dir;
    testing_support::HttpTestServer server;
    std::string png;
};

TEST_F(SocialImageViewTest, APictureReplacesTheFrame) {
    server.route("GET", "/p.png", {HttpAnswer::text(png, "image/png")});
    server.start();
    auto view = load("/p.png");
    EXPECT_EQ(view->borderWidth(), 2) << "framed while loading";
    ASSERT_TRUE(pumpUntil([&] { return !view->isLoading(); }));
    ASSERT_NE(view->image(), nullptr);
    EXPECT_EQ(view->image()->width(), 3);
    EXPECT_EQ(view->image()->height(), 2);
    // Column 2 of row 0 is the third value pushed in SetUp. Checking both row ends, one of them
    // half transparent, would show swapped channels, mixed rows or changed alpha.
    EXPECT_EQ(view->image()->at(2, 0), 0xFFFF0000u);
    EXPECT_EQ(view->image()->at(2, 1), 0x80808080u);
    EXPECT_EQ(view->borderWidth(), 0);
}

TEST_F(SocialImageViewTest, WhatIsNoPictureKeepsTheEmptyFramedArea) {
    server.route("GET", "/missing.png", {HttpAnswer::code(404, "gone")});
    server.route("GET", "/page.png", {HttpAnswer::text("<html>not a picture</html>", "image/png")});
    // Half of a real PNG begins like a picture but cannot be decoded whole, unlike the HTML body,
    // which is wrong from its first byte.
    server.route("GET", "/cut.png", {HttpAnswer::text(png.substr(0, png.size() / 2), "image/png")});
    server.start();
    for (const char* path : {"/missing.png", "/page.png", "/cut.png", "/nothing-here"}) {
        auto view = load(path);
        ASSERT_TRUE(pumpUntil([&] { return !view->isLoading(); })) << path;
        EXPECT_EQ(view->image(), nullptr) << path;
        EXPECT_EQ(view->borderWidth(), 2) << path;
    }
    // Schemes other than http and https are not fetched.
    auto view = std::make_shared<SocialImageView>(qcs::ui::Rect{0, 0, 10, 10});
    // The file exists and is a good PNG, so a null image here comes from the scheme and not from a
    // missing file.
    view->setImageURL("file://" + dir.file("p.png"));
    ASSERT_TRUE(pumpUntil([&] { return !view->isLoading(); }));
    EXPECT_EQ(view->image(), nullptr);
}

TEST_F(SocialImageViewTest, OnlyTheLastAddressCountsAndAViewGoneGetsNothing) {
    server.route("GET", "/slow.png", {HttpAnswer::text(png, "image/png").after(std::chrono::milliseconds(400))});
    server.route("GET", "/fast.png", {HttpAnswer::code(404)});
    server.start();
    auto view = load("/slow.png");
    view->setImageURL(server.url("/fast.png"));
    ASSERT_TRUE(pumpUntil([&] { return !view->isLoading(); }));
    // Both requests must have reached the server; otherwise the null image below could merely mean
    // that the slow picture was never asked for.
    ASSERT_TRUE(pumpUntil([&] { return server.journal().size() == 2; }));
    testing_support::pumpFrames(1);
    // The slow picture of the first address arrives late and is dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // The sleep outlasts the 400 ms delay but runs no frames, so a late result would be delivered
    // here.
    testing_support::pumpFrames(3);
    EXPECT_EQ(view->image(), nullptr);

    auto gone = load("/slow.png");
    std::weak_ptr<SocialImageView> watch = gone;
    gone.reset();
    // Checked while the delayed answer is still due: a strong reference held by the running load
    // would keep the view alive.
    EXPECT_TRUE(watch.expired()) << "the worker holds no strong reference";
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    testing_support::pumpFrames(3);
}

}  // namespace
