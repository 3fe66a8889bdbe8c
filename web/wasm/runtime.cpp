// What the C++ runtime needs in a module without exception unwinding (Debian's wasm32 libc++abi
// has none): a throw or a failed plain `new` traps, and the JS side reports the song as too
// large and makes a fresh instance.  The nothrow forms return null as usual, and the engine
// already handles that.
#include <cstdlib>
#include <new>

extern "C" void* __cxa_allocate_exception(unsigned long) { __builtin_trap(); }
extern "C" void __cxa_throw(void*, void*, void (*)(void*)) { __builtin_trap(); }
// The module never exits, so the destructors of statics never run: nothing to register (the C
// library's list would allocate through its own allocator).
extern "C" int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

void* operator new(std::size_t n) {
  // libc++'s own operator new returns null here when built without exceptions; a null write
  // in linear memory would not fault, so stop at once instead.
  void* p = std::malloc(n ? n : 1);
  if (!p) __builtin_trap();
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// Called when a constructor after a nothrow new fails; defined here so that none of the C++
// library's allocation functions (nor the C library's allocator they call) are linked.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

// With bulk memory each of these is one instruction, which the browser runs natively; the C
// library's loops in their place cost the module more than two kilobytes.
extern "C" void* memcpy(void* to, const void* from, std::size_t n) {
  __builtin_memmove(to, from, n);
  return to;
}
extern "C" void* memmove(void* to, const void* from, std::size_t n) {
  __builtin_memmove(to, from, n);
  return to;
}
extern "C" void* memset(void* to, int value, std::size_t n) {
  __builtin_memset(to, value, n);
  return to;
}
