// The game's own store and video channel, with the scripts as the build
// packs them, against the local cloud on loopback: coins bought through the
// local store arrive as a voucher, are credited once and consumed; a code
// redeemed once gives coins, again is refused with a text; the channel
// entry answers.
#include <gtest/gtest.h>

#include <string>

#include "pemberlock/core/tests/OnlineGameTest.h"
#include "testing/cloud/WalletService.h"

namespace {

class GameStore : public OnlineScriptsTest {
protected:
    void openStore() {
        startGame();
        ASSERT_TRUE(until("online.loggedIn"));
        game->run("online.openFromMenu('store')");
        ASSERT_TRUE(until("online.storeReady()"));
        EXPECT_EQ(game->eval("online.store.message"), "STORE_OPEN");
        EXPECT_EQ(game->eval("#storeButtons()"), "3") << "back, buy and the code";
    }
};

TEST_F(GameStore, BoughtCoinsArriveThroughTheWalletOnceAndTheVoucherIsConsumed) {
    gametest::LogRecorder log;
    openStore();
    game->run("online.buyCoins()");
    ASSERT_TRUE(until("settings.coins == 100 and online.store.message == 'STORE_BOUGHT'"))
        << game->eval("online.store.message");
    ASSERT_TRUE(until("(function() for _ in pairs(settings.vouchers) do return true end end)()"));
    // The voucher is consumed at the cloud, once.
    ASSERT_TRUE(pump([&] {
        frame();
        return consumed() >= 1;
    }));
    for (const auto& v : cloud.service<localcloud::WalletService>().vouchers()) EXPECT_TRUE(v.consumed) << v.productId;
    // The same voucher handed again (a restart before the consume came
    // through) credits nothing.
    game->run("for id in pairs(settings.vouchers) do Wallet.onWalletProcessVoucher('coins100', id, true, 0, '') end");
    EXPECT_EQ(game->eval("settings.coins"), "100");
    // A voucher for something the store does not sell is left alone.
    game->run("Wallet.onWalletProcessVoucher('noads', 'v-other', false, 0, '')");
    EXPECT_EQ(game->eval("settings.coins"), "100");
    EXPECT_EQ(game->eval("settings.vouchers['v-other']"), "nil");
    EXPECT_TRUE(log.contains("game: voucher credited 100 coins, now 100"));
    EXPECT_FALSE(log.contains("failed:"));
    // The coins and the credited voucher are kept over a restart.
    const std::string credited = game->eval("next(settings.vouchers)");
    endGame();
    startGame(false);
    frame();
    EXPECT_EQ(game->eval("settings.coins"), "100");
    EXPECT_EQ(game->eval("settings.vouchers['" + credited + "']"), "100");
}

// The bundle's local store holds every product the cloud's catalog sells, so
// none is refused; a first start up to the open store warns of nothing.
TEST_F(GameStore, AFirstStartWarnsOfNothingAndTheLocalStoreHasTheCatalogsProducts) {
    gametest::LogRecorder log;
    openStore();
    EXPECT_EQ(game->eval("Payment.getIapProducts().coins100 ~= nil and Payment.getIapProducts().noads ~= nil"),
              "true");
    for (const auto& line : log.lines())
        EXPECT_GT(line.level, lang::log::LEVEL_WARNING) << line.tag << ": " << line.message;
}

TEST_F(GameStore, ACodeGivesCoinsOnceAndIsThenRefusedWithAText) {
    openStore();
    game->run("online.redeemCode(STORE_CODE)");
    ASSERT_TRUE(until("settings.coins == 100")) << game->eval("online.store.message");
    // The wallet's voucher can credit the coins before the code's own answer
    // arrives: the text follows that answer.
    ASSERT_TRUE(until("online.store.message == 'STORE_CODE_REDEEMED'")) << game->eval("online.store.message");
    ASSERT_TRUE(pump([&] {
        frame();
        return consumed() == 1;
    }));
    // Refused codes: used once already by this account, unknown.
    for (const char* code : {"WELCOME", "NO-SUCH-CODE"}) {
        game->run("online.store.message = nil online.redeemCode('" + std::string(code) + "')");
        ASSERT_TRUE(until("online.store.message == 'STORE_CODE_REFUSED'")) << code;
        EXPECT_EQ(game->eval("online.store.detail"), "STORE_CODE_REFUSED_WHY") << code;
        EXPECT_EQ(game->eval("settings.coins"), "100") << code;
    }
    EXPECT_EQ(consumed(), 1);
}

TEST_F(GameStore, OfflineTheStoreSaysItIsNotAvailableAndSellsNothing) {
    startGame(false);
    for (int i = 0; i < 3; ++i) frame();
    game->run("online.openFromMenu('store')");
    frame();
    EXPECT_EQ(game->eval("state"), "store");
    EXPECT_EQ(game->eval("online.store.message .. ' ' .. online.store.detail"),
              "STORE_NOT_AVAILABLE STORE_NOT_AVAILABLE_WHY");
    EXPECT_EQ(game->eval("#storeButtons()"), "1") << "only the way back";
    game->run("online.buyCoins() online.redeemCode(STORE_CODE)");
    frame();
    EXPECT_EQ(game->eval("online.store.message"), "STORE_NOT_AVAILABLE");
    EXPECT_EQ(game->eval("settings.coins or 0"), "0");
    // The channel entry says so too.
    game->run("online.openFromMenu('channel')");
    EXPECT_EQ(game->eval("note and note.key"), "CHANNEL_NOT_AVAILABLE");
}

TEST_F(GameStore, TheChannelEntryOpensTheChannelOnlineAndHearsHowItEnds) {
    gametest::LogRecorder log;
    startGame();
    ASSERT_TRUE(until("online.services.channel == true"));
    game->run("online.openFromMenu('channel')");
    EXPECT_TRUE(log.contains("game: channel opening"));
    // However the view ends (shown then closed, or its page not loading),
    // the scripts hear of it and the game can open it again.
    ASSERT_TRUE(until("online.channelOpening == false"));
    EXPECT_TRUE(log.contains("game: channel shown") || log.contains("game: channel not available") ||
                log.contains("game: channel cancelled"));
    EXPECT_FALSE(log.contains("QuilmChannel has no function"));
}

}  // namespace
