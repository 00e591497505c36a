// Every writer of a setting asks for a registry flush, through the store's change listener, so its change
// reaches the file.
#include "foundation/external_lines.h"
#include "foundation/radiostation_accessors.h"
#include "flush_requests.h"
#include "station_config_fixture.h"

#include <functional>

namespace foundation {
namespace {

using testing::FlushRequests;
using testing::StationConfigTest;

// Lists station "7" and line "L1" with empty values, because a writer refuses an id that is not
// listed. Both entries go in before a test makes its FlushRequests, and nothing else is stored
// yet, so the first write of a setting is a real change.
class SettingWritersFlushTest : public StationConfigTest {
protected:
  void SetUp() override {
    StationConfigTest::SetUp();
    station("7");
    set("ExternalLines", "L1", "");
  }
};

// The rows run one after another on the same store. A new row must therefore write a value that
// differs from what earlier rows left behind, or it changes nothing and fails here.
TEST_F(SettingWritersFlushTest, EachWriterRequestsAFlush) {
  struct Case {
    const char* name;
    std::function<void()> write;
  };
  const Case cases[] = {
      {"station status", [] { Radiostation_SetStatus("7", 2); }},
      {"station pair", [] { Radiostation_SetPair("7", "8"); }},
      {"station control", [] { Radiostation_SetControl("7", "3*dev@10.0.0.1"); }},
      {"station state", [] { Radiostation_State("7", 3); }},
      {"station mode", [] { Radiostation_Mode("7", 1); }},
      {"receive devices", [] { Radiostation_SetReciveDevices("7", "a", "b", "c"); }},
      {"transmit devices", [] { Radiostation_SetTransmitDevices("7", "a", "b", "c", "d", "e"); }},
      {"receive volume", [] { Radiostation_SetReciveVolume("7", 0.5); }},
      {"transmit volume", [] { Radiostation_SetTransmitVolume("7", 0.5); }},
      {"self-listening volume", [] { Radiostation_SetSelfListeningVolume("7", 0.5); }},
      {"self-listening", [] { Radiostation_SetSelfListeningEnable("7", true); }},
      {"receiver inhibit", [] { Radiostation_SetInhibitRadioReceiverDisable("7", true); }},
      {"station frequency", [] { Radiostation_SetFreq("7", 145.5f); }},
      {"line channel", [] { ExternalLine_SetChannel("L1", 4); }},
      {"line state", [] { ExternalLine_SetState("L1", 1); }},
      {"line mode", [] { ExternalLine_SetMode("L1", 2); }},
  };
  FlushRequests requests;
  std::size_t before = requests.count();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.write();
    // One reading serves as this row's result and as the next row's baseline, so a row cannot pass
    // on a request made by an earlier one. The check is "greater than" and not "one more", which
    // leaves a writer of several keys free to ask more than once.
    const std::size_t after = requests.count();
    EXPECT_GT(after, before);
    before = after;
  }
}

// A writer that refuses (the station or line is not listed), or writes the value already stored, changes
// nothing and asks for nothing.
TEST_F(SettingWritersFlushTest, WriteThatChangesNothingRequestsNoFlush) {
  FlushRequests requests;
  // Stores the 2 that is written again below. The baseline is read after this call, since this
  // first write is a change and its request must not be counted.
  Radiostation_SetStatus("7", 2);
  const std::size_t before = requests.count();
  // "99" and "L9" are missing from the lists, so these writers report the refusal with false.
  EXPECT_FALSE(Radiostation_State("99", 3));
  EXPECT_FALSE(ExternalLine_SetChannel("L9", 4));
  Radiostation_SetFreq("99", 145.5f);
  Radiostation_SetStatus("7", 2);
  EXPECT_EQ(requests.count(), before);
}

}  // namespace
}  // namespace foundation
