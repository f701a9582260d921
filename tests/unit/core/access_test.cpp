// Who may come in, on a clock the test moves: the open request, the grants and their 120 s, and
// the technician let back in after an elevated restart.
#include "app_on_a_clock.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

class Access : public ::testing::Test, protected AppOnAClock {
 protected:
  const std::string tech = "123456789", other = "987654321";

  // Opens and answers one request from `peer`.
  void allow(const std::string& peer, bool files, bool admin) {
    const auto a = app.admit(peer, "Suporte");
    ASSERT_EQ(a.kind, Admission::Asked);
    ASSERT_EQ(app.closePrompt(a.prompt->ReqID, true, files, admin), peer);
  }
};

TEST_F(Access, OneRequestIsAskedAtATimeAndOnlyItsOwnAnswerClosesIt) {
  const auto first = app.admit(tech, "Suporte");
  ASSERT_EQ(first.kind, Admission::Asked);
  EXPECT_EQ(first.prompt->From, tech);
  EXPECT_EQ(app.admit(tech, "Suporte").kind, Admission::Repeated);
  EXPECT_EQ(app.admit(other, "Outro").kind, Admission::Busy);

  EXPECT_TRUE(app.promptUnseen(first.prompt->ReqID));
  app.markPromptSeen("outro");
  EXPECT_TRUE(app.promptUnseen(first.prompt->ReqID));
  app.markPromptSeen(first.prompt->ReqID);
  EXPECT_FALSE(app.promptUnseen(first.prompt->ReqID));

  EXPECT_EQ(app.closePrompt("outro", true, true, true), std::nullopt);
  EXPECT_EQ(app.closePrompt(first.prompt->ReqID, false, false, false), tech);
  EXPECT_FALSE(app.hasPrompt());
  EXPECT_EQ(app.closePrompt(first.prompt->ReqID, true, true, true), std::nullopt);
  EXPECT_EQ(app.takeGrant(tech), std::nullopt) << "a refusal grants nothing";
  EXPECT_EQ(app.admit(other, "Outro").kind, Admission::Asked);
}

TEST_F(Access, AGrantServesOneOfferWithin120s) {
  struct Case {
    std::chrono::seconds after;
    bool valid;
  };
  for (const Case c : {Case{0s, true}, Case{120s, true}, Case{121s, false}}) {
    allow(tech, true, false);
    clock.t += c.after;
    const auto grant = app.takeGrant(tech);
    ASSERT_EQ(grant.has_value(), c.valid) << c.after.count();
    if (grant) {
      EXPECT_TRUE(grant->files && !grant->admin);
    }
    EXPECT_EQ(app.takeGrant(tech), std::nullopt) << "taken once, whatever its state";
  }
}

TEST_F(Access, AfterAnElevatedRestartTheTechnicianComesBackOnceWithin120s) {
  app.expectReturn(tech, true);
  const auto asked = app.admit(other, "Outro");
  ASSERT_EQ(asked.kind, Admission::Asked) << "only the named technician";
  app.closePrompt(asked.prompt->ReqID, false, false, false);

  clock.t += 119s;
  const auto back = app.admit(tech, "Suporte");
  EXPECT_EQ(back.kind, Admission::Returning);
  EXPECT_TRUE(back.files);
  const auto grant = app.takeGrant(tech);
  ASSERT_TRUE(grant);
  EXPECT_TRUE(grant->files && grant->admin);
  EXPECT_EQ(app.admit(tech, "Suporte").kind, Admission::Asked) << "once";
}

TEST_F(Access, PastTheWindowTheReturningTechnicianIsAskedLikeAnyone) {
  app.expectReturn(tech, false);
  clock.t += 120s;
  EXPECT_EQ(app.admit(tech, "Suporte").kind, Admission::Asked);
}

TEST_F(Access, TheGrantKeepsTheCommitmentOfTheTechniciansLatestRequest) {
  // The same technician asking again, with the certificate its page now holds, while still being
  // asked: the offer will reveal that one. Another technician's does not touch it.
  const auto first = app.admit(tech, "Suporte", "c1");
  ASSERT_EQ(app.admit(tech, "Suporte", "c2").kind, Admission::Repeated);
  ASSERT_EQ(app.admit(other, "Outro", "c3").kind, Admission::Busy);
  ASSERT_EQ(app.closePrompt(first.prompt->ReqID, true, true, true), tech);
  EXPECT_EQ(app.takeGrant(tech)->commit, "c2");

  app.expectReturn(tech, false);
  ASSERT_EQ(app.admit(tech, "Suporte", "c4").kind, Admission::Returning);
  EXPECT_EQ(app.takeGrant(tech)->commit, "c4");
}
