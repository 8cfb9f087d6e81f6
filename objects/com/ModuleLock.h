// The module's lock count as objects and class objects see it. Every object
// holds one lock while it lives; the host may unload the module when the count
// is zero. The server's module object installs itself here; until it does (and
// in tests) a plain interlocked counter serves.
#pragma once

#include <windows.h>

class IModuleLock {
 public:
  virtual LONG Lock() noexcept = 0;    // returns the new count
  virtual LONG Unlock() noexcept = 0;  // returns the new count
  virtual LONG GetLockCount() const noexcept = 0;

 protected:
  ~IModuleLock() = default;
};

// The lock in force.
IModuleLock& GetModuleLock() noexcept;
// Installs a lock; null restores the built-in counter.
void SetModuleLock(IModuleLock* lock) noexcept;
