#pragma once
// The memory the process holds now, for bounds on what a flood may cost,
// not for speed: its resident set, and the bytes it has allocated (which
// count storage reserved and never touched, which the resident set does
// not). Under AddressSanitizer, whose quarantine keeps freed blocks
// resident, both are the bytes allocated and live.

#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#define HELD_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HELD_MEMORY_ASAN 1
#endif
#endif
#ifdef HELD_MEMORY_ASAN
// The sanitizer runtime's count of live allocated bytes.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

inline double HeldMegabytes() {
#ifdef HELD_MEMORY_ASAN
  return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1 << 20);
#else
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
#endif
}

inline double AllocatedMegabytes() {
#ifdef HELD_MEMORY_ASAN
  return static_cast<double>(__sanitizer_get_current_allocated_bytes()) / (1 << 20);
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
#endif
}
