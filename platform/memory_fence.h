#pragma once

namespace platform {

// Makes every other running thread of the process pass a full memory barrier before this
// returns. A thread that only keeps the compiler from reordering its own accesses is then
// seen in order: the expensive half of a fence, paid by the rare side. False, and nothing
// done, where the system offers no such fence.
bool HeavyFence();

// Whether HeavyFence works here.
bool HeavyFenceAvailable();

} // namespace platform
