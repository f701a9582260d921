#pragma once
// The local user's consent to a technician's access request: the prompt on the pages, the native
// question after 6 s unseen, the refusal after 60 s unanswered, and the reply to the technician.
#include "core/timer_loop.hpp"
#include "platform/platform.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <string>

class App;
class Messenger;

class Consent {
 public:
  // The native yes/no question; it may wait for the user up to its own time-out.
  using Ask = std::function<platform::Answer(const std::string& title, const std::string& text)>;
  // The accept's fields about a certificate made for the technician's next offer: its
  // "fingerprint", and what vouches for it; an empty object when there is none (the accept then
  // promises nothing).
  using Certify = std::function<nlohmann::json(const std::string& peer)>;

  Consent(App& app, Messenger& messenger, Ask ask = platform::nativeAsk, Certify certify = {});

  // `commit`: the request's commitment to the technician's certificate, or empty.
  void handleRequest(const std::string& from, const std::string& name,
                     const std::string& commit = {});
  // The local user's answer, from a page or the native question; ignored unless `reqId` is the
  // open prompt.
  void resolvePrompt(const std::string& reqId, bool allow, bool files, bool admin);
  // The technician `from` withdrew its request: its prompt closes with a word for the local user.
  void handleCancel(const std::string& from);

 private:
  App& app_;
  Messenger& messenger_;
  const Ask ask_;
  const Certify certify_;

  // The accept, with the fingerprint of the certificate the answer will carry.
  nlohmann::json accept(const std::string& peer, bool files, bool admin) const;
  // Closes the prompt `reqId` and answers its technician; a refusal names its `cause`, if any.
  void close(const std::string& reqId, bool allow, bool files, bool admin, const char* cause);
  void stopTimers();
  std::mutex mu_;
  Timer nativeTimer_, deadline_;  // the open prompt's, under mu_
};
