#include "h323stack/descriptor_reserve.h"

#include "platform/unique_fd.h"

#include <dirent.h>
#include <sys/resource.h>

#include <limits>

namespace h323 {

namespace {
/// How close to the limit a new descriptor's number, or the count kept, must be for the open ones to be
/// listed.
constexpr size_t kCountNearLimit = 1024;

size_t listDescriptors() {
  DIR* directory = ::opendir("/proc/self/fd");
  if (!directory) return 0;
  size_t count = 0;
  while (const dirent* entry = ::readdir(directory))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(directory);
  return count > 0 ? count - 1 : 0;  // less the one that read the directory
}

/// The descriptors open when first asked that no UniqueFd owns, listed once: what the sockets of the stack
/// and the rest of the program open and close later is followed by UniqueFd's count.
size_t othersAtStart() {
  static const size_t others = [] {
    const size_t owned = platform::UniqueFd::owned();
    const size_t listed = listDescriptors();
    return listed > owned ? listed - owned : 0;
  }();
  return others;
}

}  // namespace

size_t openDescriptors() {
  const size_t kept = othersAtStart() + platform::UniqueFd::owned();
  // Descriptors opened without UniqueFd since are not in the count: near the limit they are listed.
  if (kept + kCountNearLimit < descriptorLimit()) return kept;
  return listDescriptors();
}

size_t descriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<int>::max();
  return static_cast<size_t>(limit.rlim_cur);
}

bool inDescriptorReserve(int fd) {
  const size_t limit = descriptorLimit();
  if (fd < 0) return false;
  // Every number below `fd` is in use; far below the limit that leaves the reserve whatever is open above.
  if (static_cast<size_t>(fd) + kCountNearLimit < limit) return false;
  return openDescriptors() + kMediaDescriptorReserve >= limit;
}

size_t descriptorShortfall() {
  const size_t needed = openDescriptors() + kDescriptorsPerCall + kMediaDescriptorReserve;
  const size_t limit = descriptorLimit();
  return needed > limit ? needed - limit : 0;
}

}  // namespace h323
