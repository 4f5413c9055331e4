// Guessing passwords: one answer per connection, nothing read after a rejection, and an
// address that keeps failing is refused for a while; the failures are logged, the passwords never.
#include <gtest/gtest.h>

#include "tests/support/net/RawPeer.h"
#include "tests/world/GameCluster.h"
#include "world/AuthRequestMessage.h"
#include "world/AuthResponseMessage.h"

namespace gh::test {
namespace {

struct PasswordGuessing : ::testing::Test {
    GameCluster game{1};
    void SetUp() override {
        GameCluster::Auth(game.server())->password = "tern";
        GameCluster::Auth(game.client(0))->password = "tern";
        ASSERT_TRUE(game.Launch());
    }
    uint16_t port() { return game.net().serverManager().port; }
    void StepWith(RawPeer& raw, int frames) {
        for (int i = 0; i < frames; ++i) {
            game.Step();
            raw.Poll();
        }
    }
    // A raw client from `from` offers these passwords in one packet; true if it was accepted.
    bool Try(const std::string& from, const std::vector<std::string>& passwords, RawPeer** keep = nullptr) {
        auto raw = std::make_unique<RawPeer>(game.net().network(), port(), from);
        StepWith(*raw, 2);
        std::vector<RawMessage> msgs;
        for (const std::string& p : passwords) msgs.push_back(Encode(AuthRequestMessage{p}));
        if (raw->connected && !raw->closed) raw->Send(Packet(msgs));
        StepWith(*raw, 3);
        bool accepted = false;
        for (const RawMessage& m : raw->received)
            if (m.id == AuthResponseMessage::kId)
                accepted = m.payload.at(0) == AuthResponseMessage::kAccepted;
        if (keep) *keep = raw.release();
        return accepted;
    }
    void ExpectHonestClientJoins() {
        ASSERT_TRUE(game.JoinAll());
        EXPECT_FALSE(GameCluster::World(game.server())->networkPlayers.empty());
    }
};

TEST_F(PasswordGuessing, OnePacketOfGuessesGetsOneAnswerAndNothingMoreIsRead) {
    std::vector<std::string> guesses;
    for (int i = 0; i < 50; ++i) guesses.push_back("guess" + std::to_string(i));
    guesses.push_back("tern");  // the right one, too late
    game.server().log().ClearRecent();
    RawPeer* raw = nullptr;
    EXPECT_FALSE(Try("10.0.0.1", guesses, &raw));
    std::unique_ptr<RawPeer> owned(raw);
    EXPECT_EQ(raw->ReceivedCount(AuthResponseMessage::kId), 1);
    // Still rejected a second later: the rest of the packet was never read.
    StepWith(*raw, 70);
    EXPECT_TRUE(raw->closed);
    EXPECT_EQ(raw->ReceivedCount(AuthResponseMessage::kId), 1);
    EXPECT_TRUE(GameCluster::World(game.server())->networkPlayers.empty());
    EXPECT_TRUE(game.server().log().Contains(LogLevel::Warning, "wrong password from"));
    for (const auto& line : game.server().log().Recent()) {
        EXPECT_EQ(line.text.find("guess"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("tern"), std::string::npos) << line.text;
    }
    ExpectHonestClientJoins();
}

TEST_F(PasswordGuessing, AnAcceptedConnectionIsNotAnsweredAgain) {
    RawPeer* raw = nullptr;
    EXPECT_TRUE(Try("10.0.0.1", {"tern", "guess", "tern"}, &raw));
    std::unique_ptr<RawPeer> owned(raw);
    EXPECT_EQ(raw->ReceivedCount(AuthResponseMessage::kId), 1);
    EXPECT_FALSE(raw->closed);
}

TEST_F(PasswordGuessing, AnAddressThatKeepsFailingIsRefusedForAMinute) {
    const int allowed = game.net().serverManager().settings.failedAuthenticationsAllowed;
    for (int i = 0; i < allowed; ++i) EXPECT_FALSE(Try("10.0.0.7", {"guess" + std::to_string(i)}));
    EXPECT_TRUE(game.server().log().Contains(LogLevel::Warning, "refusing 10.0.0.7"));
    // Even the right password gets no answer now; other addresses are not affected.
    RawPeer* raw = nullptr;
    EXPECT_FALSE(Try("10.0.0.7", {"tern"}, &raw));
    std::unique_ptr<RawPeer> owned(raw);
    EXPECT_TRUE(raw->closed);
    EXPECT_EQ(raw->ReceivedCount(AuthResponseMessage::kId), 0);
    EXPECT_TRUE(Try("10.0.0.8", {"tern"}));
    ExpectHonestClientJoins();

    game.StepSeconds(float(game.net().serverManager().settings.failedAuthenticationBlock) + 1);
    EXPECT_TRUE(Try("10.0.0.7", {"tern"}));
}

}  // namespace
}  // namespace gh::test
