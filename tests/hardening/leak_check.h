// An explicit leak check where LeakSanitizer is present (the address-sanitizer build):
// true when no allocation is left unreachable.  Elsewhere only the flows' results are
// checked, since the plain build has no reliable way to find an unreachable block.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define NPDRX_HAVE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NPDRX_HAVE_LSAN 1
#endif
#endif

#ifdef NPDRX_HAVE_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace npdrx::hardening {

inline constexpr bool kLeakCheckAvailable =
#ifdef NPDRX_HAVE_LSAN
    true;
#else
    false;
#endif

inline bool NothingLeaked() {
#ifdef NPDRX_HAVE_LSAN
  return __lsan_do_recoverable_leak_check() == 0;
#else
  return true;
#endif
}

}  // namespace npdrx::hardening
