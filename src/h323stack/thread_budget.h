// h323stack/thread_budget.h - How many calls the process's limit on threads leaves room for.
//
// Every thread of a call counts against the limit on threads of the process's user (RLIMIT_NPROC). Calls
// admitted beyond what that limit can carry would fail half-way and take the threads the calls placed here
// need, so the endpoint holds its call limits within it.
#pragma once

#include <cstddef>

namespace h323 {

/// Threads one call takes at most: its signalling thread, the receiver of its RTP session and the media
/// threads of its one audio stream each way.
inline constexpr size_t kThreadsPerCall = 4;
/// Threads of the limit left to the rest of the program.
inline constexpr size_t kThreadsKeptFree = 16;

/// Calls whose threads fit in what the limit leaves now, kThreadsKeptFree kept; SIZE_MAX when no limit
/// holds the process (none set, or a privileged user). It counts the user's threads in /proc: call it at
/// start-up, not per call.
size_t callsWithinThreadLimit();

}  // namespace h323
