/*
 * Hands positive waits to the standard thread sleep, which may overrun them.
 */
#include "platform/wait.h"

#include <chrono>
#include <thread>

namespace plexwright {

void sleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace plexwright
