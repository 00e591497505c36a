// h323stack/thread_budget.h - How many threads the process's limit on threads leaves to the endpoint's calls.
//
// Every thread of a call counts against the limit on threads of the process's user (RLIMIT_NPROC), and so
// do the threads of the user's other processes, which come and go while the terminal runs. Calls admitted
// beyond what the limit can carry would fail half-way and take the threads the calls placed here need, so
// the endpoint reads this budget each time a call starts and holds its call limits within it.
#pragma once

#include "platform/clock.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace h323 {

/// Threads one call takes at most: its signalling thread, the receiver of its RTP session and the media
/// threads of its one audio stream each way.
inline constexpr size_t kThreadsPerCall = 4;
/// Threads of the limit left to the rest of the program.
inline constexpr size_t kThreadsKeptFree = 16;

/// The threads the endpoint's calls may take in all, asked each time a call starts; SIZE_MAX when no
/// limit holds the process.
using ThreadsForCalls = std::function<size_t()>;

/// The system's count: the limit on threads, less the threads of the user's other processes, less the
/// threads this process had when the count was made (before its calls) and kThreadsKeptFree. The other
/// processes are counted in /proc at most once a second, so that a call's start seldom pays for a listing;
/// the limit itself is read each time. SIZE_MAX when no limit holds (none set, or a privileged user).
ThreadsForCalls systemThreadsForCalls();

/// What such a count is made from: the limit on threads (none when no limit holds the process), the threads
/// of the user's other processes, and this process's threads before its calls.
struct ThreadCountSource {
  std::function<std::optional<size_t>()> limit;
  std::function<size_t()> otherProcessesThreads;
  size_t ownThreads = 0;
};

/// The count systemThreadsForCalls() makes, from the given source and clock.
ThreadsForCalls threadsForCallsFrom(ThreadCountSource source, const platform::Clock& clock);

}  // namespace h323
