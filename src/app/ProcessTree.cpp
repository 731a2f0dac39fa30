/*
 * Looks up processes in /proc and ends a process together with its descendants. One helper reads a
 * state and parent id, another scans for entries with a given parent, and the kill recurses over
 * those. Nothing is cached, so each level scans again.
 */
#include "app/ProcessTree.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pdft {

namespace {

// The state letter and the parent id from /proc/<pid>/stat; false when unreadable.
bool ReadStat(uint32_t APid, char& AState, uint32_t& AParent) {
  std::ifstream in("/proc/" + std::to_string(APid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // The command name is in parentheses and may hold blanks: read after the last ')'.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  long parent = 0;
  rest >> AState >> parent;
  if (!rest) return false;
  AParent = static_cast<uint32_t>(parent);
  return true;
}

std::vector<uint32_t> ChildrenOf(uint32_t APid) {
  std::vector<uint32_t> result;
  DIR* dir = opendir("/proc");
  if (!dir) return result;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    const unsigned long pid = std::strtoul(e->d_name, &end, 10);
    // Only names made up wholly of digits are processes; "self" stops at its first letter and is
    // skipped.
    if (!end || *end != '\0' || pid == 0) continue;
    char state = 0;
    uint32_t parent = 0;
    if (ReadStat(static_cast<uint32_t>(pid), state, parent) && parent == APid)
      result.push_back(static_cast<uint32_t>(pid));
  }
  closedir(dir);
  return result;
}

}  // namespace

bool IsProcessRunning(uint32_t AProcessId) {
  if (AProcessId == 0) return false;
  char state = 0;
  uint32_t parent = 0;
  if (!ReadStat(AProcessId, state, parent)) return false;
  return state != 'Z' && state != 'X';
}

void KillProcessTree(uint32_t AProcessId) {
  // Signalling id 0 would hit the caller's whole process group.
  if (AProcessId == 0) return;
  // Children come first because they get a new parent once theirs is gone and could no longer be
  // found.
  for (uint32_t child : ChildrenOf(AProcessId)) KillProcessTree(child);
  if (IsProcessRunning(AProcessId)) ::kill(static_cast<pid_t>(AProcessId), SIGKILL);
}

}  // namespace pdft
