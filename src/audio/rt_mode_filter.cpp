/*
 * Builds the filter with received and transmit handlers that do nothing.
 */
#include "audio/rt_mode_filter.h"

namespace audio {

CRTModeFilter::CRTModeFilter() : receivedHandler([](FilterInfo&, int) {}), transmitHandler([](FilterInfo&, int) {}) {}

}  // namespace audio
