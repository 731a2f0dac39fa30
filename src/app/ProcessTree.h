#pragma once
// Ending a child process and everything it started: the main window uses it at exit for a
// local translation server it may have started. Linux: reads /proc. Neither function
// throws; a process that cannot be signalled is left alone.

#include <cstdint>

namespace pdft {

// True while the process exists and has not ended (a zombie counts as ended).
bool IsProcessRunning(uint32_t AProcessId);
// Ends the process's descendants first (children in the order found, each with its own
// descendants), then the process itself.
void KillProcessTree(uint32_t AProcessId);

}  // namespace pdft
