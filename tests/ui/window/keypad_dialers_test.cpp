// The keypad and the dialers on a started window: what the keys post to the link thread, the requests
// the dialers and the call generator post to the dispatch thread (with and without a button for the
// number), what they do to the dial string, and a failed dial's reason on the dialer. The window has an
// endpoint but no link thread, so that the test reads both queues itself.
#include "window_fixture.h"

#include "call/my_endpoint.h"
#include "call/page_field_sink.h"
#include "foundation/call_records.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "ui/dialogs/dlg_dialer.h"
#include "ui/dialogs/page_dialogs.h"
#include "ui/panel/call_button.h"
#include "ui/panel/operator_page.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <fmt/format.h>

#include <cstring>
#include <functional>
#include <set>

namespace ui::testing {
namespace {

using namespace foundation;

// Starts a window that gets no link thread, so what the keypad, the dialers and the generator
// messages post stays in the window's queues until a test drains it. A test acts, takes the
// records with linkRecords or dispatchRecords, or with onlyRequest where exactly one is expected,
// and then checks the dial string and the button's look. Each drain also marks a new starting
// point, which is why some calls to linkRecords ignore the result. A button from addButton decides
// whether a dialer sends an existing record or builds a default one.
class KeypadDialersTest : public WindowFixture {
protected:
  KeypadDialersTest() {
    store.setString("EndPointParameters", "DefaultAtcGateway", "10.0.0.5");
    store.setString("EndPointParameters", "DefaultAtcGatewayPrefix", "9");
    store.setString("EndPointParameters", "DefaultCityGateway", "10.0.0.6");
    store.setString("EndPointParameters", "DefaultCityGatewayPrefix", "8");
    MainWindowEnvironment env = environment();
    // The factory creates the endpoint, keeps it alive in m_endPoint and returns a null thread, so
    // no link thread takes records before the test does.
    env.makeLinkThread = [this](engine::LinkThreadContext context) {
      m_endPoint = context.makeEndPoint();
      return std::unique_ptr<engine::CLinkThread>();
    };
    makeWindow(std::move(env));
    window->OnInitDialog();
    std::vector<std::string> devices;
    window->LoadPagePanels(devices);
    endPoint = window->GetEndPoint();
    call::NullPageFieldSink page;
    endPoint->LoadConfiguration(platform::Config(store, "EndPointParameters"), page);
    // Records left by the start-up are dropped, so that counts such as "exactly one request" refer
    // to the test's own actions.
    linkRecords();
    dispatchRecords();
  }
  ~KeypadDialersTest() override {
    // Order matters: the window lets go of the endpoint first, and only then is the object
    // destroyed. Left to the member destructors, the endpoint would go while the window, held by
    // the base class, could still refer to it.
    window->StopWorkers();
    m_endPoint.reset();
  }

  /// Adds a latching button for `address` at `gateway` to the first page.
  CallButton* addButton(const char* caption, const char* address, const char* gateway) {
    BUTTON_PROPERTY_MSG record{};
    copyText(record.caption, caption);
    copyText(record.address, address);
    copyText(record.gateway, gateway);
    record.type = 2;
    record.column = 1;
    record.row = 1;
    OperatorSheet* sheet = window->PagePanels().begin()->second;
    EXPECT_TRUE(sheet->AddAndSaveButton(record, static_cast<OperatorPage*>(sheet->pageAt(0))));
    window->RefreshButtonIndex();
    return window->Button_FindByCaption(caption, nullptr, nullptr);
  }
  static std::vector<LINK_MSG> drain(Queue& queue) {
    std::vector<LINK_MSG> records;
    LINK_MSG msg;
    while (queue.Get(msg)) records.push_back(std::move(msg));
    return records;
  }
  std::vector<LINK_MSG> linkRecords() { return drain(window->LinkQueue()); }
  std::vector<LINK_MSG> dispatchRecords() { return drain(window->DispatchQueue()); }
  /// The one request the dialer posted, with its code.
  USER_REQUEST_MSG onlyRequest(std::uint32_t code) {
    // gtest's ASSERT macros cannot be used in a function that returns a value, so the checks are
    // EXPECTs, and a wrong count gives back a zeroed request instead of reading records[0]. The
    // record's size is compared before the copy, which keeps memcpy inside the data received.
    const std::vector<LINK_MSG> records = dispatchRecords();
    EXPECT_EQ(records.size(), 1u);
    USER_REQUEST_MSG request{};
    if (records.size() != 1) return request;
    EXPECT_EQ(records[0].code, code);
    EXPECT_EQ(records[0].size, sizeof request);
    if (records[0].size == sizeof request) std::memcpy(&request, records[0].data.get(), sizeof request);
    return request;
  }
  void click(int id) { window->Keypad().KeypadButton(id)->click(); }
  // Uses the stored size and not a terminator, so a trailing zero byte stays part of the text and
  // can be compared.
  static std::string text(const LINK_MSG& msg) { return std::string(reinterpret_cast<const char*>(msg.data.get()), msg.size); }

  call::CMyEndPoint* endPoint = nullptr;

private:
  std::unique_ptr<engine::EndPointPort> m_endPoint;
};

TEST_F(KeypadDialersTest, DigitsGoIntoTheCallAndTheDialStringStarAndHashOnlyIntoTheDialString) {
  // The keys are 1, 2, # and * in this order, as the dial string "12#*" shows.
  for (int id : {1007, 1008, 1025, 1023}) click(id);
  EXPECT_EQ(window->Keypad().DialStringLines(), (QStringList{"Набор номера:", "12#*"}));
  EXPECT_EQ(window->GetDialString(), "12#*");
  std::vector<std::string> posted;
  for (const LINK_MSG& msg : linkRecords())
    posted.push_back(msg.code == KEY_CLICK_SOUND ? std::string("click") : fmt::format("{:#x} {}", msg.code, text(msg)));
  // The explicit length keeps the zero byte after the digit, which the posted text also carries:
  // each USER_INPUT record is two bytes long.
  const std::string input1 = fmt::format("{:#x} {}", USER_INPUT, std::string("1\0", 2));
  const std::string input2 = fmt::format("{:#x} {}", USER_INPUT, std::string("2\0", 2));
  // Four keys give six records: a digit posts its click and then its input, while # and * post the
  // click alone.
  EXPECT_EQ(posted, (std::vector<std::string>{"click", input1, "click", input2, "click", "click"}));
}

TEST_F(KeypadDialersTest, ClearEmptiesTheShownStringAndTheGatewayKeysDoNothingAtAll) {
  click(1003);
  EXPECT_TRUE(window->Keypad().DialStringLines().isEmpty()) << "nothing shown before the first key";
  click(1007);
  click(1008);
  // Once digits have been shown, the clear key leaves the heading with an empty line below it,
  // unlike the state before the first key, when there are no lines at all.
  click(1003);
  EXPECT_EQ(window->Keypad().DialStringLines(), (QStringList{"Набор номера:", ""}));
  linkRecords();
  for (int id : {1010, 1014}) click(id);
  EXPECT_TRUE(linkRecords().empty()) << "not even the click sound";
  for (int id : {1002, 1005, 1018, 1026, 1006}) click(id);
  EXPECT_EQ(linkRecords().size(), 5u) << "the function keys only click";
  EXPECT_EQ(window->Keypad().DialStringLines(), (QStringList{"Набор номера:", ""}));
  EXPECT_TRUE(dispatchRecords().empty()) << "the keypad dials nothing";
}

TEST_F(KeypadDialersTest, TheAtcDialerSendsTheButtonsOwnRequestAndShowsItPushedIn) {
  // The address is the ATC prefix 9 followed by 4711 and the gateway is the default ATC one, so
  // dialling 4711 through that gateway leads to this button.
  CallButton* button = addButton("АТС 4711", "94711", "10.0.0.5");
  ASSERT_NE(button, nullptr);
  // Leaves "1" in the dial string for the later check that this dialer keeps it. The records the
  // key posted are then dropped, so that the one click sound counted at the end is the dialer's.
  click(1007);
  linkRecords();
  window->Dialers().DialViaAtcGateway("4711");

  BUTTON_PROPERTY_MSG own{};
  button->GetButtonProperty(own);
  const USER_REQUEST_MSG request = onlyRequest(BUTTON_DOWN);
  EXPECT_EQ(std::memcmp(&request.property, &own, sizeof own), 0) << "the button's record, byte for byte";
  // Fields are read at fixed offsets and not by name, so a change in the record's layout fails
  // here even if the code still compiles. Caption, address, alias and gateway lie 128 bytes apart,
  // at 532, 660, 788 and 916.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&request);
  std::uint32_t id = 0;
  std::uint32_t pressFlag = 1;
  std::memcpy(&id, bytes + 0, 4);
  std::memcpy(&pressFlag, bytes + 1080, 4);
  EXPECT_EQ(id, button->buttonId);
  EXPECT_EQ(pressFlag, 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 532), "АТС 4711");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 660), "94711");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 916), "10.0.0.5");
  EXPECT_NE(request.stamp.seconds, 0u);
  EXPECT_TRUE(button->IsOn()) << "shown pushed in";
  EXPECT_EQ(window->GetDialString(), "1") << "the ATC dialer keeps the dial string";
  const std::vector<LINK_MSG> link = linkRecords();
  ASSERT_EQ(link.size(), 1u);
  EXPECT_EQ(link[0].code, KEY_CLICK_SOUND);
}

TEST_F(KeypadDialersTest, WithoutAButtonTheDialersBuildTheRequestFromDefaults) {
  const std::string alias = endPoint->GetFirstLocalAliasName();
  ASSERT_FALSE(alias.empty());
  struct Case {
    const char* name;
    std::function<void()> dial;
    const char* address;
    const char* gateway;
    bool clears;
  };
  // The number dialled is the argument, not the dial string. 4711 becomes 94711 with the ATC
  // prefix, 84711 with the city prefix, and stays 4711 without a gateway in the plain dialer. Of
  // the three, the ATC row alone leaves the dial string standing.
  const Case cases[] = {
      {"ATC", [&] { window->Dialers().DialViaAtcGateway("4711"); }, "94711", "10.0.0.5", false},
      {"city", [&] { window->Dialers().DialViaCityGateway("4711"); }, "84711", "10.0.0.6", true},
      {"number", [&] { window->Dialers().DialNumber("4711"); }, "4711", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->Keypad().AppendToDialString("55");
    c.dial();
    const USER_REQUEST_MSG request = onlyRequest(BUTTON_DOWN);
    const auto* bytes = reinterpret_cast<const char*>(&request);
    std::uint32_t pressFlag = 0;
    std::memcpy(&pressFlag, bytes + 1080, 4);
    EXPECT_EQ(pressFlag, 1u);
    EXPECT_STREQ(bytes + 532, "telephone dialer");
    EXPECT_STREQ(bytes + 660, c.address);
    EXPECT_EQ(std::string(bytes + 788), alias);
    EXPECT_STREQ(bytes + 916, c.gateway);
    EXPECT_EQ(window->GetDialString().empty(), c.clears);
    // The ATC row leaves 55 behind, which would otherwise run into the next row's digits.
    window->Keypad().ClearDialString();
  }
}

TEST_F(KeypadDialersTest, TheGeneratorsRecordsPressAndReleaseTheAddressesButtonOrADefaultRequest) {
  CallButton* button = addButton("Генератор", "300", "");
  ADDRESS_MSG record{};
  copyText(record.szAddress, "300");
  window->DialogQueue().Post(GENERATOR_CALL_START, sizeof record, &record);
  window->ProcessQueuedMessages();
  EXPECT_EQ(onlyRequest(BUTTON_DOWN).property.buttonId, button->buttonId);
  EXPECT_TRUE(button->IsOn());
  window->DialogQueue().Post(GENERATOR_CALL_STOP, sizeof record, &record);
  window->ProcessQueuedMessages();
  EXPECT_EQ(onlyRequest(BUTTON_UP).property.buttonId, button->buttonId);
  EXPECT_FALSE(button->IsOn()) << "the stop shows the button released";

  // The button added above has the address 300, so a stop for 301 builds a default request. It
  // does so even though no start came before it for this address.
  copyText(record.szAddress, "301");
  window->DialogQueue().Post(GENERATOR_CALL_STOP, sizeof record, &record);
  window->ProcessQueuedMessages();
  const USER_REQUEST_MSG stop = onlyRequest(BUTTON_UP);
  EXPECT_EQ(fieldText(stop.property.caption), "call generator");
  EXPECT_EQ(fieldText(stop.property.address), "301");
  EXPECT_EQ(fieldText(stop.property.alias), "") << "the stop carries no alias";
  EXPECT_EQ(stop.property.fromButton, 1u);
  EXPECT_TRUE(linkRecords().empty()) << "the generator's calls make no click";
}

TEST_F(KeypadDialersTest, WithoutAnEndpointTheGatewayDialersDoNothing) {
  window->StopWorkers();  // the window lets go of its endpoint
  window->Keypad().AppendToDialString("55");
  window->Dialers().DialViaAtcGateway("4711");
  window->Dialers().DialViaCityGateway("4711");
  EXPECT_TRUE(dispatchRecords().empty());
  EXPECT_TRUE(linkRecords().empty());
  // The city dialer empties the dial string when it dials, so the 55 still standing shows that it
  // gave up before that step.
  EXPECT_EQ(window->GetDialString(), "55");
  window->Dialers().DialNumber("4711");
  const USER_REQUEST_MSG request = onlyRequest(BUTTON_DOWN);
  EXPECT_EQ(fieldText(request.property.address), "4711");
  EXPECT_EQ(fieldText(request.property.alias), "") << "no alias without an endpoint";
}

TEST_F(KeypadDialersTest, ADialWithoutAButtonThatFailsShowsItsReasonOnTheDialerUntilTheNextKey) {
  store.setString("EndPointParameters", "DefaultAtcGatewayName", "АТС");
  CallButton* button = addButton("Пульт 9", "10.77.0.9", "");
  struct Case {
    const char* name;
    std::function<void()> dial;
    std::uint32_t reason;
    std::uint32_t duration;
    const char* shown;  // null: the dialer shows nothing
  };
  // The reason appears for a dial made without a button that ends with a nonzero reason and a zero
  // duration. The three null rows each break one of these conditions.
  const Case cases[] = {
      {"internal, busy", [&] { window->Dialers().DialNumber("4711"); }, 17, 0,
       "Вызов не выполнен\nАбонент: 4711\nПричина: вызываемый абонент занят"},
      {"gateway key with an empty number", [&] { window->Dialers().DialViaAtcGateway(""); }, 19, 0,
       "Вызов не выполнен\nАбонент: 9 [АТС]\nПричина: абонент недоступен"},
      {"cleared by the operator", [&] { window->Dialers().DialNumber("4711"); }, 0, 0, nullptr},
      {"ended after it came through", [&] { window->Dialers().DialNumber("4711"); }, 3, 12'000, nullptr},
      {"dialled through a button", [&] { window->Dialers().DialNumber("10.77.0.9"); }, 17, 0, nullptr},
  };
  CDlgDialer& dialer = window->Dialogs().Dialer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialer.Show(false);
    c.dial();
    CONNECTION_CLEARED_PROPERTY_MSG released{};
    released.request = onlyRequest(BUTTON_DOWN);
    std::string address(fieldText(released.request.property.address));
    if (!fieldText(released.request.property.gateway).empty())
      address += "@" + std::string(fieldText(released.request.property.gateway));
    copyText(released.szAddress, address);
    released.callEndReason = c.reason;
    released.duration = c.duration;
    window->Connection_Released(released);
    if (c.shown == nullptr) {
      EXPECT_FALSE(dialer.isVisible());
      EXPECT_TRUE(dialer.FailureText().isEmpty());
      continue;
    }
    ASSERT_TRUE(dialer.isVisible()) << "the dialer comes up with the reason";
    EXPECT_EQ(dialer.FailureText(), QString::fromUtf8(c.shown));
    // Rendered: the reason stands inside the dialog, below the number and clear of the keys, and is drawn.
    auto* label = dialer.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    // A widget's geometry is given in its parent's coordinates, so these comparisons need the
    // label and the keys to be direct children of the dialog.
    const QRect place = label->geometry();
    EXPECT_TRUE(dialer.rect().contains(place));
    for (int id : {1007, 1006, 1})
      EXPECT_FALSE(place.intersects(dialer.Key(id)->geometry())) << id;
    const QImage image = label->grab().toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 1u) << "the text is drawn";
    dialer.Key(1007)->click();
    EXPECT_TRUE(dialer.FailureText().isEmpty()) << "the next key takes it away";
    linkRecords();
  }
  EXPECT_FALSE(button->IsOn()) << "the button's own release shows that call's end";
}

}  // namespace
}  // namespace ui::testing
