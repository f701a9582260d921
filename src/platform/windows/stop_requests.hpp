#pragma once
// The program's answer to a request to stop, for the places that receive one: the console's
// control events and the session's end as the tray window hears it.
namespace platform::win {

// Runs the handler watchStopRequests was given, one request at a time; nothing before that.
void requestStop();

}  // namespace platform::win
