// The notification-area icon: the way back to the window, and the way out.
#include "core/app.hpp"
#include "core/bounded_queue.hpp"
#include "core/program_icon.hpp"
#include "core/task.hpp"
#include "platform/desktop.hpp"

#include <memory>

void runTray(App& app) {
  enum : int { openItem = 0, quitItem = 2 };
  // Clicks arrive on the icon's loop, which must not wait; one task takes them in order.
  auto clicks = std::make_shared<BoundedQueue<int>>(64);
  startTask("bandeja", [&app, clicks] {
    for (;;) {
      const int item = clicks->pop();
      if (item == openItem) app.openUI();
      if (item == quitItem) break;
    }
    platform::endTrayLoop();
  });
  platform::runTrayLoop(iconFile(), "Acesso Remoto", {"Abrir Acesso Remoto", "", "Sair"},
                        [clicks](int item) { clicks->tryPush(item); });
}
