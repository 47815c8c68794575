// The guard that turns a SIGBUS from reading a mapped file that was cut short into a plain result: the
// scan maps a message file window by window, and a file truncated under a window makes the next read
// of a page past the new end raise SIGBUS on the reading thread.
#pragma once

#include <cstddef>

// Calls work(context) on the calling thread. A SIGBUS that a read of [start, start + length) raises on
// this thread while work runs ends work at once, and the result is false; otherwise it is true. work
// must hold nothing that needs undoing when it is left in the middle (no destructors, no locks, no
// allocations). Other SIGBUS signals, and those of other threads, go to the handler that was installed
// before the guard's own (installed once for the process, at the first call).
bool callGuarded(const void* start, size_t length, void (*work)(void*), void* context);

// Within work: the guard lifted and set again around code that must never be left half done, such as
// a caller's function.
void liftGuard();
void restoreGuard();
