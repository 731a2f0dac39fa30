#pragma once
// Running an external program from a test: an argument vector (no shell), its own process
// group, standard output and error captured to files, and a time limit after which the
// whole group is killed. Nothing throws except std::bad_alloc; a program that cannot be
// started answers Code -1.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pdft::quality {

struct TProcessResult {
  int Code = -1;          // exit code; -1 when it could not start or did not exit normally
  bool TimedOut = false;  // killed at the time limit
  std::string Out;
  std::string Err;
};

inline std::string ReadFileText(const std::filesystem::path& APath) {
  std::ifstream f(APath, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The program's full path when it is on PATH (or is itself a path to an executable), else "".
inline std::string FindProgram(const std::string& AName) {
  if (AName.find('/') != std::string::npos) return ::access(AName.c_str(), X_OK) == 0 ? AName : std::string();
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + AName;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// AEnv entries replace (or add to) the inherited environment. The output files are made in
// AScratchDir (which must exist) and read back.
inline TProcessResult RunProcess(const std::vector<std::string>& AArgv, const std::filesystem::path& AScratchDir,
                                 std::chrono::seconds ATimeout,
                                 const std::map<std::string, std::string>& AEnv = {}) {
  TProcessResult r;
  if (AArgv.empty()) return r;
  static int counter = 0;
  const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++counter);
  const std::filesystem::path outFile = AScratchDir / ("proc_" + tag + ".out");
  const std::filesystem::path errFile = AScratchDir / ("proc_" + tag + ".err");

  std::vector<std::string> envStrings;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    if (!AEnv.count(key)) envStrings.push_back(entry);
  }
  for (const auto& [k, v] : AEnv) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = AArgv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    r.Err = "cannot start " + AArgv[0];
    return r;
  }

  const auto deadline = std::chrono::steady_clock::now() + ATimeout;
  int status = 0;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) break;
    if (w < 0) {
      status = -1;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      r.TimedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!r.TimedOut && status != -1 && WIFEXITED(status)) r.Code = WEXITSTATUS(status);
  r.Out = ReadFileText(outFile);
  r.Err = ReadFileText(errFile);
  std::error_code ec;
  std::filesystem::remove(outFile, ec);
  std::filesystem::remove(errFile, ec);
  return r;
}

}  // namespace pdft::quality
