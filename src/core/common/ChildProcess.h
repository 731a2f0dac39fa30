#pragma once
// Runs a program with an argument vector (never through a shell), in a process group of
// its own, with its output collected and a time limit after which the whole group is
// killed. Any thread; does not throw (except std::bad_alloc).

#include <string>
#include <vector>

namespace pdft {

struct TChildProcessResult {
  bool Started = false;   // false: the program could not be started (StartError holds errno)
  int StartError = 0;
  bool TimedOut = false;  // killed at the limit
  int ExitCode = -1;      // the exit status; -1 when it ended by a signal
  std::string Output;     // stdout and stderr together (at most 1 MB kept)
};

// AArgs[0] is the program, looked up in PATH when it holds no "/". stdin is /dev/null.
// ATimeLimitMs <= 0 waits without limit. When the program ends, whatever it left running
// in its process group is ended too.
TChildProcessResult RunChildProcess(const std::vector<std::string>& AArgs, int ATimeLimitMs);

}  // namespace pdft
