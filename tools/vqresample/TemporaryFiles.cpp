#include "TemporaryFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>

namespace {

struct Slot {
  std::atomic<bool> used{false};
  int folder = -1;
  char name[CTemporaryFiles::kMaxName + 1];
};

Slot gSlots[CTemporaryFiles::kSlots];
std::mutex gLock;

extern "C" void RemoveAndExit(int signal) {
  // Only async-signal-safe calls here: unlink, then die of the same signal.
  for (Slot& s : gSlots)
    if (s.used.load(std::memory_order_acquire)) unlinkat(s.folder, s.name, 0);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

int CTemporaryFiles::Add(int folderFd, const std::string& name) {
  if (name.size() > kMaxName || name.find('/') != std::string::npos) return -1;
  std::lock_guard<std::mutex> hold(gLock);
  for (int i = 0; i < kSlots; ++i) {
    if (!gSlots[i].used.load(std::memory_order_relaxed)) {
      gSlots[i].folder = folderFd;
      std::memcpy(gSlots[i].name, name.c_str(), name.size() + 1);
      gSlots[i].used.store(true, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void CTemporaryFiles::Remove(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  std::lock_guard<std::mutex> hold(gLock);
  gSlots[slot].used.store(false, std::memory_order_release);
}

void CTemporaryFiles::RemoveOnSignals() {
  struct sigaction action = {};
  action.sa_handler = RemoveAndExit;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, s);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old = {};
    // A signal the shell told us to ignore stays ignored.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}
