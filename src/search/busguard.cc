// The SIGBUS guard: one handler for the process, chained to the one before it, and the state of each
// thread's guard in thread-local variables that the handler reads.
#include "search/busguard.h"

#include <setjmp.h>
#include <signal.h>

#include <cstdint>

namespace {

// Plain thread-local values only: the handler reads them, and they need no construction.
thread_local sigjmp_buf* guardJump;
thread_local uintptr_t guardStart, guardEnd;
thread_local volatile sig_atomic_t guardArmed;

struct sigaction previousAction;

void onBusError(int signalNumber, siginfo_t* info, void* ucontext) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  // si_code above 0: raised by the kernel for a fault, not sent by a process.
  if (guardArmed && info->si_code > 0 && address >= guardStart && address < guardEnd) {
    guardArmed = 0;
    siglongjmp(*guardJump, 1);
  }
  if ((previousAction.sa_flags & SA_SIGINFO) != 0) {
    previousAction.sa_sigaction(signalNumber, info, ucontext);
    return;
  }
  if (previousAction.sa_handler == SIG_IGN && info->si_code <= 0) return;
  if (previousAction.sa_handler == SIG_DFL || previousAction.sa_handler == SIG_IGN) {
    // The default action, from the raise, or from the faulting instruction once this handler returns.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
    return;
  }
  previousAction.sa_handler(signalNumber);
}

bool installHandler() {
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  sigemptyset(&action.sa_mask);
  // SA_NODEFER: SIGBUS stays unblocked while the handler runs, so that the jump out of it needs no
  // signal mask saved at every guarded call, and a SIGBUS passed on is taken at once.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  return sigaction(SIGBUS, &action, &previousAction) == 0;
}

}  // namespace

bool callGuarded(const void* start, size_t length, void (*work)(void*), void* context) {
  static const bool installed = installHandler();
  (void)installed;
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) return false;
  guardJump = &jump;
  guardStart = reinterpret_cast<uintptr_t>(start);
  guardEnd = guardStart + length;
  guardArmed = 1;
  work(context);
  guardArmed = 0;
  return true;
}

void liftGuard() { guardArmed = 0; }

void restoreGuard() { guardArmed = 1; }
