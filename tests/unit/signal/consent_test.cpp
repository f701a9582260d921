// The local user's consent on a clock the test moves: the native question after 6 s unseen, the
// refusal after 60 s unanswered, and the technician's replies.
#include "signal/consent.hpp"

#include "app_on_a_clock.hpp"
#include "signal/messenger.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// What the technician would receive. Replies may come from the native question's own task.
class Outbox : public Messenger {
 public:
  Result<> send(const std::string& to, const json& msg) override {
    std::lock_guard lock(mu_);
    sent_.push_back({{"to", to}, {"msg", msg}});
    changed_.notify_all();
    return {};
  }
  std::vector<json> sent() {
    std::lock_guard lock(mu_);
    return sent_;
  }
  bool waitFor(std::size_t n) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, 10s, [&] { return sent_.size() >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<json> sent_;
};

const std::string tech = "123456789";
// Unanswered: the refusal's reason, for pages that know no other, and the cause for those that do.
const json unanswered = {
    {"to", tech},
    {"msg", {{"type", "reject"}, {"reason", "O acesso foi recusado."}, {"cause", "timeout"}}}};

class ConsentTest : public ::testing::Test, protected AppOnAClock {
 protected:
  Outbox outbox;
  std::promise<std::string> asked;  // the native question's text
  platform::Answer answer;          // what the local user answers it
  // The answer is read before the test learns of the question, which may end the test.
  Consent consent{app, outbox, [this](const std::string&, const std::string& text) {
                    const platform::Answer given = answer;
                    asked.set_value(text);
                    return given;
                  }};

  std::string openPrompt() {
    consent.handleRequest(tech, "Suporte");
    auto s = app.state();
    return s["prompt"]["reqId"].get<std::string>();
  }
};

}  // namespace

TEST_F(ConsentTest, NobodyAnswersAndAfter60sTheRequestIsRefused) {
  answer = {false, false};  // the native question times out unanswered
  openPrompt();
  advance(59s);
  ASSERT_EQ(asked.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(outbox.sent(), std::vector<json>{});
  EXPECT_TRUE(app.hasPrompt());
  EXPECT_EQ(app.state()["prompt"]["left"], 1000) << "the page counts down from this";
  advance(1s);
  ASSERT_TRUE(outbox.waitFor(1));
  EXPECT_EQ(outbox.sent(), std::vector<json>{unanswered});
  EXPECT_FALSE(app.hasPrompt());
}

// A technician who gives up waiting closes its own prompt, and only its own; nothing is sent back,
// and the 60 s refusal is gone with the prompt.
TEST_F(ConsentTest, TheTechnicianWithdrawsItsRequest) {
  openPrompt();
  consent.handleCancel("987654321");
  EXPECT_TRUE(app.hasPrompt()) << "another technician cannot withdraw it";
  consent.handleCancel(tech);
  EXPECT_FALSE(app.hasPrompt());
  EXPECT_EQ(app.state()["alert"], "O técnico cancelou o pedido.");
  advance(61s);
  EXPECT_EQ(outbox.sent(), std::vector<json>{});
}

// A server that answers late: the refusal waits for it, the timers do not.
TEST_F(ConsentTest, TheRefusalNeverHoldsTheTimersWhileTheServerIsSlow) {
  std::promise<void> answerNow;
  std::shared_future<void> answered = answerNow.get_future().share();
  Outbox slow;
  struct Held : Messenger {
    Outbox& out;
    std::shared_future<void> gate;
    Held(Outbox& o, std::shared_future<void> g) : out(o), gate(std::move(g)) {}
    Result<> send(const std::string& to, const json& msg) override {
      gate.wait_for(10s);  // bounded, so that a refusal sent on the loop fails the test
      return out.send(to, msg);
    }
  } held{slow, answered};
  Consent waiting{app, held, [](const std::string&, const std::string&) {
                    return platform::Answer{false, false};
                  }};
  waiting.handleRequest(tech, "Suporte");
  bool otherTimerRan = false;
  timers.after(61s, [&] { otherTimerRan = true; });
  // Runs on this thread: with the refusal's send on the loop it would not return until the
  // server answered.
  advance(61s);
  EXPECT_TRUE(otherTimerRan);
  EXPECT_EQ(slow.sent(), std::vector<json>{});
  answerNow.set_value();
  ASSERT_TRUE(slow.waitFor(1));
  EXPECT_EQ(slow.sent(), std::vector<json>{unanswered});
}

TEST_F(ConsentTest, AnUnseenPromptIsAskedNativelyAfter6s) {
  answer = {true, true};
  openPrompt();
  advance(5s);
  auto text = asked.get_future();
  EXPECT_NE(text.wait_for(0s), std::future_status::ready);
  advance(1s);
  ASSERT_EQ(text.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(
      text.get(),
      "Suporte (ID 123 456 789) quer controlar este computador, com transferência de arquivos "
      "e ações como administrador (o sistema pede a senha de um administrador).\n\nPermitir o acesso "
      "remoto?");
  ASSERT_TRUE(outbox.waitFor(1));
  const json accepted = {{"to", tech},
                         {"msg", {{"type", "accept"}, {"files", true}, {"admin", true}}}};
  EXPECT_EQ(outbox.sent(), std::vector<json>{accepted});
  // The answered prompt's 60 s rule is gone with it.
  advance(60s);
  EXPECT_EQ(outbox.sent().size(), 1u);
}

TEST_F(ConsentTest, APromptAPageShowedIsNotAskedNatively) {
  const std::string reqId = openPrompt();
  app.markPromptSeen(reqId);
  advance(6s);
  consent.resolvePrompt(reqId, true, false, true);
  const json accepted = {{"to", tech},
                         {"msg", {{"type", "accept"}, {"files", false}, {"admin", true}}}};
  EXPECT_EQ(outbox.sent(), std::vector<json>{accepted});
  EXPECT_NE(asked.get_future().wait_for(0s), std::future_status::ready);
}

TEST_F(ConsentTest, TheTechnicianOfAnElevatedRestartIsLetInOnceWithoutAsking) {
  app.expectReturn(tech, true);
  consent.handleRequest(tech, "Suporte");
  EXPECT_FALSE(app.hasPrompt());
  const json accepted = {{"to", tech},
                         {"msg", {{"type", "accept"}, {"files", true}, {"admin", true}}}};
  EXPECT_EQ(outbox.sent(), std::vector<json>{accepted});
  consent.handleRequest(tech, "Suporte");
  EXPECT_TRUE(app.hasPrompt()) << "only once";
}
