#pragma once

// What the Go side of the adapter reports to the C++ side, shared by both. Events arrive on Go's
// threads; the C++ side copies them and delivers them on its own thread.

#include <stddef.h>
#include <stdint.h>

enum {
  PION_STATE = 0,    // flag: the connection state (rtc::ConnectionState's order)
  PION_CHANNEL = 1,  // data: the label of a channel the peer announced
  PION_OPEN = 2,
  PION_MESSAGE = 3,  // data: the message; flag: 1 when binary
  PION_CLOSE = 4,
};

// `connection` and `channel` are the handles the Go side gave out (channel 0 for connection
// events); `data` is only valid during the call.
typedef void (*pion_event_fn)(uintptr_t connection, uintptr_t channel, int kind, const char* data,
                              size_t size, int flag);
