#pragma once
// The local user's consent to a technician's access request: the prompt on the pages, the native
// question after 6 s unseen, the refusal after 60 s unanswered, and the reply to the technician.
#include "core/timer_loop.hpp"
#include "platform/platform.hpp"

#include <functional>
#include <mutex>
#include <string>

class App;
class Messenger;

class Consent {
 public:
  // The native yes/no question; it may wait for the user up to its own time-out.
  using Ask = std::function<platform::Answer(const std::string& title, const std::string& text)>;

  Consent(App& app, Messenger& messenger, Ask ask = platform::nativeAsk);

  void handleRequest(const std::string& from, const std::string& name);
  // The local user's answer, from a page or the native question; ignored unless `reqId` is the
  // open prompt.
  void resolvePrompt(const std::string& reqId, bool allow, bool files, bool admin);

 private:
  App& app_;
  Messenger& messenger_;
  const Ask ask_;
  std::mutex mu_;
  Timer nativeTimer_, deadline_;  // the open prompt's, under mu_
};
