#pragma once
// Fixed waits that pace status texts.

namespace plexwright {

// Blocks the calling thread for the given time; zero or negative returns at once.
void sleepMilliseconds(int milliseconds);

}  // namespace plexwright
