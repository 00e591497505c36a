// Calls against far ends made by hand: what other endpoints send that ours does not, and faults a peer or
// a busy process can provoke in the connection.
#include "call_fixture.h"
#include "raw_peer.h"

#include "h323stack/asn_defaults.h"
#include "h323stack/h225_fields.h"

#include "platform/trace.h"

#include <thread>

namespace h323test {
namespace {

using h323::Q931;

/// Collects trace lines while it lives.
class TraceCapture {
public:
  TraceCapture() {
    m_level = platform::trace::level();
    platform::trace::setLevel(std::max(m_level, 2));
    platform::trace::setCapture([this](int, std::string_view line) {
      std::lock_guard guard(m_mutex);
      m_lines.emplace_back(line);
    });
  }
  ~TraceCapture() {
    platform::trace::setCapture(nullptr);
    platform::trace::setLevel(m_level);
  }
  bool contains(std::string_view text) const {
    std::lock_guard guard(m_mutex);
    for (const std::string& line : m_lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

private:
  int m_level;
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

class ConnectionFaultTest : public ::testing::Test {
protected:
  std::string place(uint16_t port) {
    std::string token;
    EXPECT_TRUE(a.MakeCall("1234@127.0.0.1:" + std::to_string(port), token));
    return token;
  }
  TestEndPoint a{"alice"};
};

TEST_F(ConnectionFaultTest, ProgressFromTheCalleeIsReportedAsAlerting) {
  RawPeer peer;
  place(peer.port());
  ASSERT_TRUE(peer.accept());
  auto setup = peer.readUntil(Q931::MsgType::Setup);
  ASSERT_TRUE(setup);
  ASSERT_TRUE(peer.send(RawPeer::reply(*setup, Q931::MsgType::Progress)));
  EXPECT_TRUE(a.log.waitFor("OnAlerting(other)"));
}

TEST_F(ConnectionFaultTest, ASetupWithTheWrongBodyIsNamedInTheTrace) {
  TraceCapture trace;
  const uint16_t port = a.listen();
  RawPeer peer;
  ASSERT_TRUE(peer.connect(port));
  auto setup = h323::SignalPdu::build(Q931::MsgType::Setup, 1, false);
  h323::AsnValue& alerting = setup.uuPdu().field("h323-message-body").select("alerting");
  alerting.field("protocolIdentifier").setOidText(h323::kH225ProtocolId);
  h323::fillMandatory(setup.userInformation());
  ASSERT_TRUE(peer.send(setup));
  EXPECT_FALSE(peer.read());  // the endpoint closes the connection
  EXPECT_TRUE(trace.contains("carries the alerting body instead of a setup body"));
  EXPECT_FALSE(a.log.contains("CreateConnection"));
}

TEST_F(ConnectionFaultTest, AliasesChangeWhileCallsReadThem) {
  TestEndPoint b{"bob"};
  const uint16_t port = b.listen();
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int i = 0; !done; ++i) {
      a.AddAliasName("extra" + std::to_string(i % 8));
      a.SetLocalUserName(i % 2 ? "alice" : "alicia");
      a.RemoveAliasName("extra" + std::to_string((i + 4) % 8));
    }
  });
  for (size_t i = 0; i < 20; ++i) {
    const std::string token = place(port);
    ASSERT_TRUE(waitUntil([&] { return a.established().size() == i + 1; })) << i;
    a.ClearCallSynchronous(token);
  }
  done = true;
  changer.join();
}

}  // namespace
}  // namespace h323test
