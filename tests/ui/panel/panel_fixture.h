// tests/ui/panel/panel_fixture.h - Fakes at the panel's ports and a fixture that gives a panel context
// over a manual clock, an in-memory store and the real dispatch queue.
#pragma once

#include "foundation/button_records.h"
#include "foundation/queue.h"
#include "foundation/record_text.h"
#include "support/qt_app.h"
#include "ui/panel/blink_clock.h"
#include "ui/panel/panel_context.h"
#include "ui/panel/panel_services.h"
#include "ui/panel/ui_prompts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace ui::testing {

// These helpers let panel code run without a real station, user or clock. The fakes return values
// that a test sets in their public fields and record what the panel code passed to them. The
// fixture joins them with a store, a queue and a hand-driven clock in one context, which the panel
// objects under test receive. What the panel posts goes through the queue and is read back as
// plain records, and each read empties the queue.
class FakeServices final : public PanelServices {
public:
  std::string stationReceiveDevice(const std::string&) override { return stationDevice; }
  std::string stationTransmitDevice(const std::string&) override { return stationDevice; }
  std::string intercomReceiveDevice() override { return intercomDevice; }
  std::string intercomTransmitDevice() override { return intercomDevice; }
  int stationReceiveMode(const std::string&) override { return 0; }
  int stationTransmitMode(const std::string&) override { return 2; }
  int intercomReceiveMode() override { return 2; }
  int intercomTransmitMode() override { return 3; }
  std::string stationOnControl(const std::string&) override { return station; }
  float stationFrequency(const std::string&) override { return frequency; }
  bool inhibitReceiverDisable(const std::string&) override { return false; }
  std::string selectedStation() override { return selected; }
  bool isRadioReceiverIdle(const std::string&) override { return false; }
  std::string convertNumber2Ip(const std::string& number) override {
    const auto it = numberPlan.find(number);
    // A number without an entry in the plan gives an empty string.
    return it == numberPlan.end() ? std::string() : it->second;
  }
  bool isLocalNetworkAddress(const std::string&) override { return false; }
  // Presence of the key decides, so an entry whose value is false still counts as a group.
  bool isGroupTypeNumber(const std::string& number) override { return groupNumbers.contains(number); }
  void requestRegistryFlush() override { ++flushes; }
  void postInfoMessage(const std::string& text) override { infoLines.push_back(text); }

  std::string stationDevice;
  std::string intercomDevice;
  std::string station;
  std::string selected;
  float frequency = 0.0f;
  std::map<std::string, std::string> numberPlan;
  std::map<std::string, bool> groupNumbers;
  int flushes = 0;
  std::vector<std::string> infoLines;
};

// Stands in for the user's answers. Questions, messages and initial colours are kept in the order
// they came, so a test can check both their text and their number.
class FakePrompts final : public UiPrompts {
public:
  bool askYesNo(QWidget*, const QString& question) override {
    questions.push_back(question);
    // The same answer is given to each question until the test changes it; by default it is no.
    return answerYes;
  }
  void showMessage(QWidget*, const QString& text) override { messages.push_back(text); }
  std::optional<QColor> chooseColour(QWidget*, const QColor& initial) override {
    colourInitials.push_back(initial);
    // Each call uses up one prepared colour. When none is left the result is the same as a
    // cancelled choice.
    if (colours.empty()) return std::nullopt;
    const auto next = colours.front();
    colours.pop_front();
    return next;
  }
  std::optional<QFont> chooseFont(QWidget*, const QFont&) override { return font; }

  bool answerYes = false;
  std::vector<QString> questions;
  std::vector<QString> messages;
  std::deque<std::optional<QColor>> colours;   // an empty entry cancels
  std::vector<QColor> colourInitials;
  std::optional<QFont> font;
};

// Returns the prepared result at once. A field that was not set is empty, which is what a
// cancelled dialog returns.
class FakeDialogs final : public PanelDialogs {
public:
  std::optional<PageSpec> runAddPage(QWidget*) override { return addPage; }
  std::optional<PageProperties> runPageProperties(QWidget*, const PageProperties&) override { return pageProperties; }
  std::optional<PanelProperties> runPanelProperties(QWidget*, const PanelProperties& current) override {
    // Keeps the values the panel wanted to show, so a test can check how they were converted for
    // display.
    shownPanel = current;
    return panelProperties;
  }

  std::optional<PageSpec> addPage;
  std::optional<PageProperties> pageProperties;
  std::optional<PanelProperties> panelProperties;
  PanelProperties shownPanel;
};

/// One record taken from the dispatch queue.
struct Posted {
  std::uint32_t code;
  std::vector<std::byte> data;

  // Views the bytes as a request without copying, so the reference is valid only while this record
  // lives. A wrong size is reported as a test failure, but the function still goes on to return.
  const foundation::USER_REQUEST_MSG& request() const {
    EXPECT_EQ(data.size(), sizeof(foundation::USER_REQUEST_MSG));
    return *reinterpret_cast<const foundation::USER_REQUEST_MSG*>(data.data());
  }
  // Reads the 32-bit value at byte index * 4, so word(1) covers bytes 4 to 7. The data must reach
  // that far. Copying the bytes avoids any demand on their alignment.
  std::uint32_t word(std::size_t index = 0) const {
    std::uint32_t value = 0;
    std::memcpy(&value, data.data() + index * 4, sizeof value);
    return value;
  }
};

class PanelFixture : public ::testing::Test {
protected:
  // This runs before the members of a derived fixture are built; Qt needs its application object
  // before the first widget.
  PanelFixture() { testsupport::qtApp(); }

  /// Everything posted since the last call, in order.
  std::vector<Posted> taken() {
    std::vector<Posted> records;
    foundation::LINK_MSG msg;
    // Get returns false once the queue is empty, so the loop drains it.
    while (queue.Get(msg)) {
      Posted posted{msg.code, {}};
      // A message may come without data, as a reload request does; its record then has an empty
      // vector.
      if (msg.data) posted.data.assign(msg.data.get(), msg.data.get() + msg.size);
      records.push_back(std::move(posted));
    }
    return records;
  }

  // Empties the queue just as taken does, so a test cannot call both for the same records.
  std::vector<std::uint32_t> takenCodes() {
    std::vector<std::uint32_t> codes;
    for (const Posted& posted : taken()) codes.push_back(posted.code);
    return codes;
  }

  /// Lets `span` pass in 10 ms blink ticks.
  void run(std::chrono::milliseconds span) {
    using namespace std::chrono_literals;
    // A span that is not a multiple of 10 ms is rounded up: 130 ms makes 13 ticks, and 125 ms
    // would make 13 as well.
    for (auto passed = 0ms; passed < span; passed += 10ms) {
      // The clock moves first, so that the tick sees the new time.
      clock.advance(10ms);
      blink.tick();
    }
  }

  platform::ManualClock clock;
  BlinkClock blink{clock};
  platform::ConfigStore store;
  foundation::Queue queue;
  FakeServices services;
  FakePrompts prompts;
  FakeDialogs dialogs;
  // Declared last because it is put together from the members above, which must exist before it
  // and outlive it.
  PanelContext context{&queue, store, clock, blink, services, prompts, &dialogs, {}};
};

// Builds a record in which everything not set here is zero. The size of 60 by 50 and the colour
// are the same as the defaults a stored button gets when it lacks those keys.
inline foundation::BUTTON_PROPERTY_MSG buttonRecord(const char* caption, const char* address, std::uint32_t type = 1,
                                                    std::uint32_t function = 0) {
  foundation::BUTTON_PROPERTY_MSG record{};
  foundation::copyText(record.caption, caption);
  foundation::copyText(record.address, address);
  record.type = type;
  record.function = function;
  record.mode = 1;
  record.width = 60;
  record.height = 50;
  record.bkColor = 0xC8D0D4;
  return record;
}

}  // namespace ui::testing
