#pragma once
// What the local server's endpoints act on: the program's state and the parts that talk to
// other computers. Every one lives as long as the process.
class App;
class Consent;
class Host;
class SignalClient;

struct Services {
  App& app;
  SignalClient& signal;
  Consent& consent;
  Host& host;
};
