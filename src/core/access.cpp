// Who may come in: the open access request and the grants the local user gave.
#include "core/app.hpp"
#include "core/random.hpp"

namespace {
constexpr auto grantLife = std::chrono::seconds(120);
constexpr auto returnWindow = std::chrono::seconds(120);
}  // namespace

Admission App::admit(const std::string& from, const std::string& name, const std::string& commit) {
  std::lock_guard lock(mu_);
  const auto now = this->now();
  if (!returning_.empty() && returning_ == from && now < returnUntil_) {
    // The technician coming back after the elevated restart: once, without asking.
    returning_.clear();
    grants_[from] = Grant{returningFiles_, true, now + grantLife, commit};
    return {Admission::Returning, returningFiles_, nullptr};
  }
  if (prompt_ && prompt_->From == from) {
    // The same technician asked again, with the certificate its page now holds: the offer that
    // follows will reveal that one.
    if (prompt_->Commit != commit) {
      auto renewed = std::make_shared<Prompt>(*prompt_);
      renewed->Commit = commit;
      prompt_ = std::move(renewed);
    }
    return {Admission::Repeated, false, nullptr};
  }
  if (prompt_) return {Admission::Busy, false, nullptr};
  prompt_ = std::make_shared<Prompt>(Prompt{randHex(8), from, name, commit, now + promptLife});
  alert_.clear();  // a new request: an older warning has been seen or no longer matters
  promptSeen_ = false;
  return {Admission::Asked, false, prompt_};
}

void App::setAlert(std::string text) {
  std::lock_guard lock(mu_);
  alert_ = std::move(text);
}

void App::expectReturn(const std::string& peer, bool files) {
  std::lock_guard lock(mu_);
  returning_ = peer;
  returningFiles_ = files;
  returnUntil_ = now() + returnWindow;
}

bool App::hasPrompt() const {
  std::lock_guard lock(mu_);
  return prompt_ != nullptr;
}

void App::markPromptSeen(const std::string& reqId) {
  std::lock_guard lock(mu_);
  if (prompt_ && prompt_->ReqID == reqId) promptSeen_ = true;
}

bool App::promptUnseen(const std::string& reqId) const {
  std::lock_guard lock(mu_);
  return prompt_ && prompt_->ReqID == reqId && !promptSeen_;
}

std::optional<std::string> App::closePrompt(const std::string& reqId, bool allow, bool files,
                                            bool admin) {
  std::lock_guard lock(mu_);
  if (!prompt_ || prompt_->ReqID != reqId) return std::nullopt;
  std::string from = prompt_->From;
  if (allow) grants_[from] = Grant{files, admin, now() + grantLife, prompt_->Commit};
  prompt_.reset();
  return from;
}

bool App::withdrawPrompt(const std::string& from, std::string alert) {
  std::lock_guard lock(mu_);
  if (!prompt_ || prompt_->From != from) return false;
  prompt_.reset();
  alert_ = std::move(alert);
  return true;
}

std::optional<Grant> App::takeGrant(const std::string& peer) {
  std::lock_guard lock(mu_);
  auto it = grants_.find(peer);
  if (it == grants_.end()) return std::nullopt;
  Grant grant = it->second;
  grants_.erase(it);
  if (now() > grant.expires) return std::nullopt;
  return grant;
}
