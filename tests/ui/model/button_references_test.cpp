// The requests the call layer and the link thread take from the copy of the buttons: a button's own, the
// defaults for an address without a button, a refresh that finds the button by id or by address, and all
// of it from other threads while the user-interface thread replaces the copy.
#include "ui/window/button_references.h"

#include "foundation/button_records.h"
#include "foundation/record_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace ui {
namespace {

using foundation::fieldText;

// Fills both the fields the index searches by and the record a request is copied from.
// `fromButton` is set to 1 so that the tests can see it come out as 0 in the requests, and the
// speaker differs from the fallback devices of the threaded test.
IndexedButton Button(std::uint32_t id, const char* caption, const char* address, int group = 1) {
  IndexedButton button;
  button.id = id;
  button.caption = caption;
  button.fullAddress = button.addressKey = address;
  button.group = group;
  button.record.buttonId = id;
  foundation::copyText(button.record.caption, caption);
  foundation::copyText(button.record.address, address);
  foundation::copyText(button.record.speaker, "Headset #1");
  button.record.fromButton = 1;
  return button;
}

// A request as it might have been kept from earlier: the caption "stored", `fromButton` 1 and 7
// seconds are marks that a successful refresh must replace and a failed one must leave alone.
foundation::USER_REQUEST_MSG Request(std::uint32_t id, const char* address, const char* gateway = "") {
  foundation::USER_REQUEST_MSG request{};
  request.property.buttonId = id;
  foundation::copyText(request.property.address, address);
  foundation::copyText(request.property.gateway, gateway);
  foundation::copyText(request.property.caption, "stored");
  request.property.fromButton = 1;
  request.stamp.seconds = 7;
  return request;
}

TEST(ButtonReferences, AConnectionTakesItsButtonsRequestOrDefaultsForItsAddress) {
  ButtonIndex index;
  index.Replace({Button(5, "Пульт 2", "10.77.0.2")});
  bool asked = false;
  // The devices are passed as a function, and the flag records whether it was called: it must not
  // be for an address that has a button.
  const auto devices = [&] {
    asked = true;
    return CallDevices{"Headset #1", "Headset #1 mic"};
  };
  const foundation::USER_REQUEST_MSG withButton = ConnectionButtonRequest(index, "10.77.0.2", devices);
  EXPECT_EQ(fieldText(withButton.property.caption), "Пульт 2");
  EXPECT_EQ(withButton.property.fromButton, 0u);
  EXPECT_FALSE(asked) << "a button's own devices are used";

  const foundation::USER_REQUEST_MSG without = ConnectionButtonRequest(index, "500@10.0.0.7", devices);
  EXPECT_EQ(without.property.buttonId, 0u);
  EXPECT_EQ(fieldText(without.property.address), "500");
  EXPECT_EQ(fieldText(without.property.gateway), "10.0.0.7");
  EXPECT_EQ(fieldText(without.property.speaker), "Headset #1");
  EXPECT_EQ(fieldText(without.property.additionalSpeaker), "Headset #1");
  EXPECT_EQ(fieldText(without.property.microphone), "Headset #1 mic");
  EXPECT_EQ(fieldText(without.property.additionalMicrophone), "Headset #1 mic");
  // With each flag 0 or 1, a sum of 4 means that all four are on.
  EXPECT_EQ(without.property.connectSpeaker + without.property.connectMicrophone +
                without.property.secondSpeakerEnabled + without.property.secondMicrophoneEnabled,
            4u);
  EXPECT_EQ(without.property.fromButton, 0u);
  EXPECT_NE(without.stamp.timeStamp, 0);
}

TEST(ButtonReferences, ARefreshFindsTheButtonByIdThenByAddressAndASpecialIdByAddressOnly) {
  ButtonIndex index;
  // The third button has a special id and an empty address, so a lookup that wrongly used either
  // of them would return "ОТБОЙ".
  index.Replace({Button(5, "Пульт 2", "10.77.0.2"), Button(6, "Шлюз", "500@10.0.0.7"),
                 Button(foundation::kSpecialButtonIdBit | 1, "ОТБОЙ", "")});
  struct Case {
    const char* name;
    foundation::USER_REQUEST_MSG request;
    const char* caption;  // null: the request stays as it was
  };
  const Case cases[] = {
      {"by id", Request(5, "elsewhere"), "Пульт 2"},
      {"deleted id, by address and gateway", Request(99, "500", "10.0.0.7"), "Шлюз"},
      {"special id, by address", Request(foundation::kSpecialButtonIdBit | 1, "10.77.0.2"), "Пульт 2"},
      {"special id, no address", Request(foundation::kSpecialButtonIdBit | 1, ""), nullptr},
      {"deleted button", Request(99, "10.77.0.9"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Worked on as a copy, so that `c.request` remains for the byte comparison.
    foundation::USER_REQUEST_MSG request = c.request;
    EXPECT_EQ(RefreshButtonRequest(index, request), c.caption != nullptr);
    if (c.caption == nullptr) {
      EXPECT_EQ(std::memcmp(&request, &c.request, sizeof request), 0) << "byte for byte unchanged";
      continue;
    }
    EXPECT_EQ(fieldText(request.property.caption), c.caption);
    EXPECT_EQ(request.property.fromButton, 0u);
    EXPECT_NE(request.stamp.seconds, 7u) << "stamped now";
  }
}

// The call layer and the link thread ask while the user-interface thread edits the panels and replaces
// the copy after each edit: every answer is the button of one copy or the defaults, never a mixture.
TEST(ButtonReferences, OtherThreadsReadWhileTheCopyIsReplaced) {
  ButtonIndex index;
  std::atomic<bool> stop{false};
  std::atomic<int> answers{0};
  // Run by every reader thread until `stop` is set. It does both kinds of lookup against whichever
  // copy is in place at that moment.
  const auto read = [&] {
    while (!stop.load()) {
      const foundation::USER_REQUEST_MSG reference =
          ConnectionButtonRequest(index, "10.77.0.2", [] { return CallDevices{"default", "default"}; });
      const std::string_view caption = fieldText(reference.property.caption);
      EXPECT_TRUE(caption.empty() || caption == "Пульт 2" || caption == "Пульт 2 (moved)") << caption;
      // An empty caption means that no button was found, so the speaker must be the default;
      // "Headset #1" here would be a mixture of the two answers.
      if (caption.empty()) {
        EXPECT_EQ(fieldText(reference.property.speaker), "default");
      }
      // Built anew each time, because a successful refresh overwrites it. The refresh may fail
      // while the copy is empty, so only a success is checked.
      foundation::USER_REQUEST_MSG refreshed = Request(5, "10.77.0.2");
      if (RefreshButtonRequest(index, refreshed)) {
        EXPECT_EQ(refreshed.property.buttonId, 5u);
      }
      ++answers;
    }
  };
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) readers.emplace_back(read);
  // Goes on until there are both 2000 edits and 100 answers, so that the test cannot end before
  // the readers have really overlapped with the edits.
  for (int edit = 0; edit < 2000 || answers.load() < 100; ++edit) {
    // Button 5 is first in the list, then second with another caption and group, then gone, so a
    // stale position or a half-replaced copy would show in the answers.
    switch (edit % 3) {
      case 0: index.Replace({Button(5, "Пульт 2", "10.77.0.2"), Button(6, "Шлюз", "500@10.0.0.7")}); break;
      case 1: index.Replace({Button(6, "Шлюз", "500@10.0.0.7", 1), Button(5, "Пульт 2 (moved)", "10.77.0.2", 2)}); break;
      default: index.Replace({}); break;
    }
  }
  // The readers loop until they see this, so it must come before the joins; they use locals of
  // this test by reference, so they must be joined before it returns.
  stop = true;
  for (std::thread& reader : readers) reader.join();
}

}  // namespace
}  // namespace ui
