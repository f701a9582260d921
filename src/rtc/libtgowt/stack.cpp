#include "rtc/libtgowt/stack.hpp"

#include <memory>

#include "api/call/call_factory_interface.h"
#include "api/task_queue/default_task_queue_factory.h"
#include "rtc_base/logging.h"
#include "rtc_base/ssl_adapter.h"

namespace rtc::detail {
namespace {

std::unique_ptr<::rtc::Thread> startThread(std::unique_ptr<::rtc::Thread> thread,
                                           const char* name) {
  thread->SetName(name, nullptr);
  if (!thread->Start()) return nullptr;
  return thread;
}

// Never destroyed: connections may be closing on these threads while the process ends, and tearing
// the stack down under them would gain nothing.
Stack* build() {
  // Below errors the library logs routine events (blocking calls, closes) to stderr.
  ::rtc::LogMessage::LogToDebug(::rtc::LS_ERROR);
  if (!::rtc::InitializeSSL()) return nullptr;

  auto network = startThread(::rtc::Thread::CreateWithSocketServer(), "rtc-network");
  auto worker = startThread(::rtc::Thread::Create(), "rtc-worker");
  auto signaling = startThread(::rtc::Thread::Create(), "rtc-signaling");
  if (!network || !worker || !signaling) return nullptr;

  // Data channels only: no media engine, so no codecs and no audio device.
  webrtc::PeerConnectionFactoryDependencies deps;
  deps.network_thread = network.get();
  deps.worker_thread = worker.get();
  deps.signaling_thread = signaling.get();
  deps.task_queue_factory = webrtc::CreateDefaultTaskQueueFactory();
  deps.call_factory = webrtc::CreateCallFactory();
  auto factory = webrtc::CreateModularPeerConnectionFactory(std::move(deps));
  if (!factory) return nullptr;

  // The default mask skips loopback interfaces; without them one machine cannot reach itself and a
  // loopback-only network has no candidates at all.
  webrtc::PeerConnectionFactoryInterface::Options options;
  options.network_ignore_mask = 0;
  factory->SetOptions(options);

  auto* s = new Stack;
  s->network = network.release();
  s->worker = worker.release();
  s->signaling = signaling.release();
  s->factory = std::move(factory);
  return s;
}

}  // namespace

const Stack* stack() {
  static Stack* const instance = build();
  return instance;
}

}  // namespace rtc::detail
