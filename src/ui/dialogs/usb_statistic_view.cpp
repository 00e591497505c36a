/*
 * Turns a device's statistics record into numbers for the window's controls. One constant table
 * ties each control id to a function that reads its value, and the position in that table is also
 * the position in m_shown, the values last written. Update walks the table and passes only the
 * changed values to the writer, so the view itself knows nothing of the widgets.
 */
#include "ui/dialogs/usb_statistic_view.h"

namespace ui {

namespace {

using Record = foundation::USB_STATISTIC_MSG;
using Counts = foundation::USB_FRAME_COUNTS;

// Joins two 32-bit halves into one number, with reserved as the upper half: reserved 1 and
// lastSequence 5 give 4294967301.
std::uint64_t frameNumber(const Counts& entry) {
  return static_cast<std::uint64_t>(entry.reserved) << 32 | entry.lastSequence;
}

/// The skipped-frame counts of one direction's entries, added in their low 32 bits.
std::uint64_t skippedSum(const Counts (&entries)[82]) {
  // The sum is 32 bits wide on purpose and wraps: 4294967295 plus 2 gives 1, and the widened
  // result never has upper bits set.
  std::uint32_t sum = 0;
  for (const Counts& entry : entries) sum += static_cast<std::uint32_t>(entry.skippedTotal);
  return sum;
}

// A plain function pointer is enough because the lambdas in the table capture nothing, which also
// lets the table be constexpr.
struct Value {
  int controlId;
  std::uint64_t (*read)(const Record&);
};

// Entry 0 of each direction holds the audio frames.
constexpr std::array<Value, UsbStatisticView::kValues> kShownValues{{
    {1017, [](const Record& r) -> std::uint64_t { return r.bytesReceived; }},
    {1110, [](const Record& r) -> std::uint64_t { return r.audioBytesReceived; }},
    {1009, [](const Record& r) -> std::uint64_t { return r.receiveRate; }},
    {1010, [](const Record& r) -> std::uint64_t { return r.averageReceiveRate; }},
    {1106, [](const Record& r) -> std::uint64_t { return r.averageAudioReceiveRate; }},
    {1108, [](const Record& r) -> std::uint64_t { return r.receivePacketLength; }},
    {1101, [](const Record& r) -> std::uint64_t { return r.lastReadLength; }},
    {1105, [](const Record& r) -> std::uint64_t { return r.audioReceiveRate; }},
    {1107, [](const Record& r) { return frameNumber(r.received[0]); }},
    {1109, [](const Record& r) -> std::uint64_t { return r.received[0].skippedTotal; }},
    {1099, [](const Record& r) -> std::uint64_t { return r.tickInterval; }},
    {1098, [](const Record& r) { return skippedSum(r.received); }},
    {1140, [](const Record& r) -> std::uint64_t { return r.bytesSent; }},
    {1146, [](const Record& r) -> std::uint64_t { return r.audioBytesSent; }},
    {1135, [](const Record& r) -> std::uint64_t { return r.sendRate; }},
    {1136, [](const Record& r) -> std::uint64_t { return r.averageSendRate; }},
    {1142, [](const Record& r) -> std::uint64_t { return r.averageAudioSendRate; }},
    {1144, [](const Record& r) -> std::uint64_t { return r.sendPacketLength; }},
    {1141, [](const Record& r) -> std::uint64_t { return r.audioSendRate; }},
    {1143, [](const Record& r) { return frameNumber(r.sent[0]); }},
    {1145, [](const Record& r) -> std::uint64_t { return r.sent[0].skippedTotal; }},
    {1139, [](const Record& r) { return skippedSum(r.sent); }},
}};

}  // namespace

// The list is built from the table on the first call and shared afterwards, so a new table row
// needs no second list, only a matching kValues.
const std::array<int, UsbStatisticView::kValues>& UsbStatisticView::ControlIds() {
  static const std::array<int, kValues> ids = [] {
    std::array<int, kValues> list{};
    for (std::size_t i = 0; i < kValues; ++i) list[i] = kShownValues[i].controlId;
    return list;
  }();
  return ids;
}

void UsbStatisticView::Update(const foundation::USB_STATISTIC_MSG& record, const Writer& write) {
  for (std::size_t i = 0; i < kShownValues.size(); ++i) {
    const std::uint64_t value = kShownValues[i].read(record);
    // Compares all 64 bits although only the lower 32 are written, so a value that grew by exactly
    // 4294967296 is written again with the same number. m_shown starts at zero, which is why an
    // initial zero is not written.
    if (value == m_shown[i]) continue;
    write(kShownValues[i].controlId, static_cast<std::uint32_t>(value));
    m_shown[i] = value;
  }
}

}  // namespace ui
