/*
 * Starts the program with its output going into a pipe, then loops: wait briefly for output, check
 * whether the child has ended, check the time limit. After the loop the rest of the child's group
 * is killed and what is still in the pipe is read. The exit status is taken from the waitpid call
 * that reaped the child.
 */
#include "core/common/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace pdft {

TChildProcessResult RunChildProcess(const std::vector<std::string>& AArgs, int ATimeLimitMs) {
  TChildProcessResult result;
  if (AArgs.empty()) {
    result.StartError = EINVAL;
    return result;
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.StartError = errno;
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 makes the child lead a new group numbered by its own pid, which is why kill(-pid)
  // below reaches its helpers but not this process.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals would otherwise be inherited from the caller.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  std::vector<char*> argv;
  for (const std::string& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    // posix_spawnp returns its error code instead of setting errno.
    result.StartError = rc;
    return result;
  }
  result.Started = true;
  const auto start = std::chrono::steady_clock::now();
  bool pipeOpen = true;
  int status = 0;
  bool exited = false;
  char buf[4096];
  while (!exited) {
    if (pipeOpen) {
      pollfd p{fds[0], POLLIN, 0};
      // The 50 ms bound lets a silent child still be checked for its end and the limit.
      if (::poll(&p, 1, 50) > 0) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
          // Output beyond the cap is read and dropped, so the child does not block on a full pipe.
          if (result.Output.size() < (1u << 20)) result.Output.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          pipeOpen = false;
        }
      }
    } else {
      ::usleep(20000);
    }
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) exited = true;
    if (exited) break;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (ATimeLimitMs > 0 && elapsed >= ATimeLimitMs) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.TimedOut = true;
      exited = true;
    }
  }
  // Helpers the program left behind in its group (and would keep the pipe open).
  ::kill(-pid, SIGKILL);
  // Non-blocking, so the drain stops once the pipe is empty even if some process still holds its
  // write end.
  if (pipeOpen) {
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
      if (result.Output.size() < (1u << 20)) result.Output.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (!result.TimedOut && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace pdft
