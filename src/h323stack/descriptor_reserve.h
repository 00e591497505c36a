// h323stack/descriptor_reserve.h - The descriptors the endpoint keeps free for the media of its calls.
//
// Connections that wait for their Setup and calls being set up must not take the last descriptors of the
// process: a call that comes up needs more for its H.245 channel and its RTP and RTCP sockets, and without
// them it would run without media. The listener and the incoming calls check against this reserve.
#pragma once

#include <cstddef>

namespace h323 {

/// Descriptors kept free for the media and H.245 of the calls that are up or coming up.
inline constexpr size_t kMediaDescriptorReserve = 16;
/// Descriptors one more call takes at most: signalling, wake-up, H.245 listener and channel, RTP and RTCP.
inline constexpr size_t kDescriptorsPerCall = 8;

/// The soft limit on open descriptors of the process.
size_t descriptorLimit();
/// Whether the descriptor `fd`, just opened, took one of the reserve. The system hands out the lowest free
/// number, so a number far below the limit says there is room without counting.
bool inDescriptorReserve(int fd);
/// Descriptors open now: a count kept without listing them while far from the limit, listed near it.
size_t openDescriptors();
/// How many descriptors are missing for one more call with the reserve kept; 0 when there is room.
size_t descriptorShortfall();

}  // namespace h323
