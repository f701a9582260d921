#pragma once
// When Windows has ended a BlockInput block by itself (Ctrl+Alt+Del, a system error box), told
// from what the low-level keyboard and mouse hooks see. While the block holds, only input that
// programs make (SendInput, flagged as injected) reaches the hooks; the first event that comes
// from a device shows that the block is over. Pure: the hooks hand over each event's flags.
namespace platform::win {

enum class HookedDevice { keyboard, mouse };

// The "made by a program" flag of KBDLLHOOKSTRUCT and of MSLLHOOKSTRUCT. They differ: the
// keyboard's 0x01 is an extended key (the arrows, the right Ctrl), which a person types.
inline constexpr unsigned keyEventInjected = 0x10, mouseEventInjected = 0x01;

class BlockEnd {
 public:
  // True for the first event from a device, and never after: the end is told once.
  bool endedBy(HookedDevice device, unsigned flags);

 private:
  bool ended_ = false;
};

}  // namespace platform::win
