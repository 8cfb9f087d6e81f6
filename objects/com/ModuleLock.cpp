#include "ModuleLock.h"

#include <atomic>

namespace {

class CCountingModuleLock final : public IModuleLock {
 public:
  LONG Lock() noexcept override { return InterlockedIncrement(&count); }
  LONG Unlock() noexcept override { return InterlockedDecrement(&count); }
  LONG GetLockCount() const noexcept override { return count; }

 private:
  volatile LONG count = 0;
};

CCountingModuleLock builtInLock;
std::atomic<IModuleLock*> installedLock{nullptr};

}  // namespace

IModuleLock& GetModuleLock() noexcept {
  IModuleLock* lock = installedLock.load(std::memory_order_acquire);
  return lock ? *lock : builtInLock;
}

void SetModuleLock(IModuleLock* lock) noexcept {
  installedLock.store(lock, std::memory_order_release);
}
