#pragma once

// Internal to the adapter: includes the WebRTC stack's headers.

// The library was built with DCHECKs on and some class layouts depend on it: compiled with NDEBUG,
// this code would disagree with the library about object sizes (rtc.cmake passes -UNDEBUG).
#ifdef NDEBUG
#error "the WebRTC adapter must be compiled without NDEBUG"
#endif

#include "api/peer_connection_interface.h"
#include "api/scoped_refptr.h"
#include "rtc_base/thread.h"

namespace rtc::detail {

struct Stack {
  ::rtc::Thread* network = nullptr;
  ::rtc::Thread* worker = nullptr;
  ::rtc::Thread* signaling = nullptr;
  ::rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory;
};

// The factory and its three threads, made on first use and kept until the process ends. Returns
// nullptr if the stack could not be set up.
const Stack* stack();

}  // namespace rtc::detail
