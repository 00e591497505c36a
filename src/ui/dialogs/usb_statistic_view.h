// ui/dialogs/usb_statistic_view.h - The values a USB protocol statistics window shows of a device's
// statistics record, and the rule that rewrites a value only when it changed.
#pragma once

#include "foundation/device_records.h"

#include <array>
#include <cstdint>
#include <functional>

namespace ui {

class UsbStatisticView {
public:
  static constexpr std::size_t kValues = 22;
  /// The value controls, in the order an update visits them.
  static const std::array<int, kValues>& ControlIds();

  /// Writes `low32` of a value into its control.
  using Writer = std::function<void(int controlId, std::uint32_t low32)>;
  /// Visits the values of `record`; each that differs from what its control shows (compared in full 64
  /// bits) is written and kept. Nothing is shown before the first non-zero value.
  void Update(const foundation::USB_STATISTIC_MSG& record, const Writer& write);

private:
  std::array<std::uint64_t, kValues> m_shown{};
};

}  // namespace ui
