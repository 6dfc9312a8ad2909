#pragma once
// What a test of file writing needs to try the cases a user meets: root
// writes past a folder's modes, and only root can make a file another
// user's.

#include <linux/capability.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Drops CAP_DAC_OVERRIDE from this process's effective set: a root process
// then may no more write in a folder its modes forbid, while
// CAP_DAC_READ_SEARCH still lets it through folders it cannot list. Giving
// up a capability needs no privilege.
inline bool DropPowerToWritePastModes() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  data[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
  return ::syscall(SYS_capset, &header, data) == 0;
}

// The user that owns what another user planted.
constexpr uid_t kAnotherUser = 65534;  // nobody

// Makes this process (a child of root's) a process of that user, group and
// all, that keeps only CAP_DAC_READ_SEARCH: it still finds its way through
// the tests' folders, wherever they lie, but writes, links and renames
// only where that user may.
inline bool BecomeAnotherUser(uid_t user) {
  if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 ||
      ::setuid(user) != 0)
    return false;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  data[CAP_TO_INDEX(CAP_DAC_READ_SEARCH)].permitted = CAP_TO_MASK(CAP_DAC_READ_SEARCH);
  data[CAP_TO_INDEX(CAP_DAC_READ_SEARCH)].effective = CAP_TO_MASK(CAP_DAC_READ_SEARCH);
  return ::syscall(SYS_capset, &header, data) == 0 && ::geteuid() == user;
}
