#include "AllocationHooks.h"

#include <cstdlib>
#include <new>

namespace vqtest {
int gFailNothrowAfter = -1;
long gLiveBlocks = 0;
std::size_t gLargestRequest = 0;
}  // namespace vqtest

namespace {

void* Allocate(std::size_t size) {
  if (size > vqtest::gLargestRequest) vqtest::gLargestRequest = size;
  void* p = std::malloc(size ? size : 1);
  if (p) ++vqtest::gLiveBlocks;
  return p;
}

void Free(void* p) {
  if (p) {
    --vqtest::gLiveBlocks;
    std::free(p);
  }
}

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (vqtest::gFailNothrowAfter >= 0 && vqtest::gFailNothrowAfter-- == 0) return nullptr;
  return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void* operator new(std::size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  Free(p);
}
void operator delete[](void* p) noexcept {
  Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Free(p);
}
