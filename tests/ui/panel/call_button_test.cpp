// The call button: the request codes it posts, debounce, move and resize, the colour rule, its face by
// state and blink phase, and the radio-line flag.
#include "ui/panel/call_button.h"

#include "foundation/dispatch_thread.h"
#include "foundation/message_codes.h"
#include "panel_fixture.h"
#include "ui/panel/caption_fit.h"
#include "ui/panel/colours.h"

#include <QMouseEvent>
#include <QTest>

namespace ui {
namespace {

using namespace std::chrono_literals;
using namespace foundation;

class CallButtonTest : public testing::PanelFixture {
protected:
  // The button is a child of the parent member, which deletes it, so the fixture holds a plain
  // pointer. Its place at (10, 10) and its size of 80 by 60 are what the move and resize tests
  // calculate from, and id 7 is what they expect back in the posted records.
  CallButtonTest() {
    parent.resize(300, 200);
    button = new CallButton(context, nullptr, nullptr, &parent);
    button->setGeometry(10, 10, 80, 60);
    button->SetCaption("Дежурный");
    button->SetAddress("2001", "");
    button->buttonId = 7;
  }
  // The one-shot modes are globals that outlive a test. One left set would turn the first press of
  // the next test into a menu request.
  ~CallButtonTest() override { clearOneShotModes(); }

  static void clearOneShotModes() {
    g_bSelectTalkDevicePending = 0;
    g_bSelectVolumePending = 0;
    g_bNextClickPriority = 0;
    g_bNextClickFrequency = 0;
  }

  /// P press, R release, S simulated press, T simulated release; presses come 300 ms apart.
  void play(std::string_view script, bool click = true) {
    for (char step : script) {
      // A release follows its press without any time passing, while the other steps wait 300 ms.
      // That is longer than the 200 ms debounce, so a scripted press is not dropped by accident.
      if (step != 'R') clock.advance(300ms);
      switch (step) {
        case 'P': QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20)); break;
        case 'R': QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 20)); break;
        case 'S': button->SimulatePress(click); break;
        case 'T': button->SimulateRelease(click); break;
      }
    }
  }

  // Grabbing renders the widget afresh into an image, so the sample reflects the current state
  // without a visible window or a paint event to wait for.
  QColor faceSample() { return button->grab().toImage().pixelColor(5, 5); }

  QWidget parent;
  // Owned by the parent widget, not by this pointer.
  CallButton* button;
};

// Separate bits, so that one case can set several modes at once: kFrequency | kTalk is 10, and the
// loop takes both flags out of it again.
enum OneShot : unsigned { kNone = 0, kTalk = 1, kVolume = 2, kPriority = 4, kFrequency = 8 };

TEST_F(CallButtonTest, RequestCodesOverTypeStateClickBlockedAndOneShotModes) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::uint32_t state;
    bool blocked;
    unsigned oneShot;
    const char* script;
    bool click;
    std::vector<std::uint32_t> codes;
  };
  // The state picks the family of codes: 0 the OTHER pair, 6 the GGS pair, and 1 and 3 the plain
  // pair, which turns silent when a simulated press has click false. Latching shows only in the
  // plain family: "PRPR" in state 1 posts one DOWN and one UP, while in states 0 and 6 a single
  // "PR" already posts both. Type 4 posts nothing in state 1, yet still posts in states 0 and 6. A
  // blocked button posts DOWN_OTHER and nothing on release.
  const Case cases[] = {
      {"momentary", 1, 1, false, kNone, "PR", true, {BUTTON_DOWN, BUTTON_UP}},
      {"latching: on, then off on the next press", 2, 1, false, kNone, "PRPR", true, {BUTTON_DOWN, BUTTON_UP}},
      {"momentary simulated silent", 1, 1, false, kNone, "ST", false, {BUTTON_DOWN_SILENT, BUTTON_UP_SILENT}},
      {"latching simulated silent", 2, 1, false, kNone, "ST", false, {BUTTON_DOWN_SILENT, BUTTON_UP_SILENT}},
      {"momentary simulated", 1, 3, false, kNone, "ST", true, {BUTTON_DOWN, BUTTON_UP}},
      {"momentary in state 0", 1, 0, false, kNone, "PR", true, {BUTTON_DOWN_OTHER, BUTTON_UP_OTHER}},
      {"latching in state 0", 2, 0, false, kNone, "PR", true, {BUTTON_DOWN_OTHER, BUTTON_UP_OTHER}},
      {"momentary in state 6", 1, 6, false, kNone, "PR", true, {BUTTON_DOWN_GGS, BUTTON_UP_GGS}},
      {"latching in state 6", 2, 6, false, kNone, "PR", true, {BUTTON_DOWN_GGS, BUTTON_UP_GGS}},
      {"blocked", 1, 1, true, kNone, "PR", true, {BUTTON_DOWN_OTHER}},
      {"blocked in state 0", 2, 0, true, kNone, "PR", true, {BUTTON_DOWN_OTHER}},
      {"switched off", 4, 1, false, kNone, "PRPR", true, {}},
      {"switched off in state 0", 4, 0, false, kNone, "PR", true, {BUTTON_DOWN_OTHER, BUTTON_UP_OTHER}},
      {"switched off in state 6", 4, 6, false, kNone, "PR", true, {BUTTON_DOWN_GGS, BUTTON_UP_GGS}},
      {"talk device mode, momentary", 1, 1, false, kTalk, "PR", true, {BUTTON_MENU_TALK_DEVICE, BUTTON_UP}},
      {"talk device mode, latching", 2, 1, false, kTalk, "PR", true, {BUTTON_MENU_TALK_DEVICE}},
      {"volume mode", 1, 0, false, kVolume, "P", true, {BUTTON_MENU_VOLUME}},
      {"priority mode beats blocked", 1, 1, true, kPriority, "P", true, {BUTTON_MENU_PRIORITY}},
      {"frequency mode", 2, 6, false, kFrequency, "P", true, {BUTTON_FREQUENCY_CHANGE}},
      {"two modes in order", 1, 1, false, kFrequency | kTalk, "P", true, {BUTTON_MENU_TALK_DEVICE, BUTTON_FREQUENCY_CHANGE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    button->SetType(c.type);
    button->SetState(c.state);
    button->SetBlocked(c.blocked);
    // One button runs through the whole table, so a latching case that ended switched on must be
    // reset here. Otherwise the next latching case would begin with its off press.
    button->SwitchOff();
    // Set just before the script runs, because a press uses the modes up.
    g_bSelectTalkDevicePending = (c.oneShot & kTalk) != 0;
    g_bSelectVolumePending = (c.oneShot & kVolume) != 0;
    g_bNextClickPriority = (c.oneShot & kPriority) != 0;
    g_bNextClickFrequency = (c.oneShot & kFrequency) != 0;
    play(c.script, c.click);
    // Reading the codes also empties the queue, so the next case starts with no records from this
    // one.
    EXPECT_EQ(takenCodes(), c.codes);
    // Checked for the plain cases as well as for the combined one, where a single press has to
    // clear both the talk device and the frequency mode.
    EXPECT_FALSE(g_bSelectTalkDevicePending || g_bSelectVolumePending || g_bNextClickPriority || g_bNextClickFrequency)
        << "a press consumes every one-shot mode";
  }
}

TEST_F(CallButtonTest, LatchingButtonStaysOnUntilTheNextPress) {
  button->SetType(2);
  play("PR");
  EXPECT_TRUE(button->IsOn());
  play("PR");
  EXPECT_FALSE(button->IsOn());
}

TEST_F(CallButtonTest, RequestCarriesTheButtonWithoutLookAndFromButtonSet) {
  // Set to a different device from the button's own speaker, so the check below can tell which of
  // the two was sent.
  services.intercomDevice = "headset #1";
  button->SetType(1);
  button->SetState(3);
  button->SetAlias("  Dispatcher ");
  button->SetSpeaker(" Desk Speaker ");
  button->SetAdditionalMicrophone(" Mic 2 ");
  button->SetPosition(4, 9);
  button->SetBkColor(0x123456);
  play("P");
  const auto records = taken();
  ASSERT_EQ(records.size(), 1u);
  // Pins the byte size of a posted request; a field added to the message or resized in it shows up
  // here.
  ASSERT_EQ(records[0].data.size(), 1320u);
  const BUTTON_PROPERTY_MSG& p = records[0].request().property;
  EXPECT_EQ(p.buttonId, 7u);
  EXPECT_EQ(p.state, 3u);
  // The request is marked as coming from a button and leaves the look out: width, height, colour
  // and font are zero although the button is 80 by 60 and was just given a colour.
  EXPECT_EQ(p.fromButton, 1u);
  EXPECT_EQ(p.width, 0);
  EXPECT_EQ(p.height, 0);
  EXPECT_EQ(p.bkColor, 0u);
  const LOGFONT zeroFont{};
  // Compares the raw bytes, so a leftover anywhere in the font structure fails, not only in its
  // height or weight.
  EXPECT_EQ(std::memcmp(&p.font, &zeroFont, sizeof zeroFont), 0);
  EXPECT_EQ(fieldText(p.caption), "Дежурный");
  // Alias, speaker and microphone go out trimmed and in lower case, "  Dispatcher " as
  // "dispatcher", while the caption keeps its capital letter.
  EXPECT_EQ(fieldText(p.alias), "dispatcher");
  EXPECT_EQ(fieldText(p.speaker), "headset #1");  // the intercom's current device wins over the button's own
  EXPECT_EQ(fieldText(p.additionalMicrophone), "mic 2");
  EXPECT_EQ(p.row, 4);
  EXPECT_EQ(p.column, 9);
  EXPECT_NE(records[0].request().stamp.seconds, 0u);

  // The record is read straight from the button this time, so no further press and no debounce
  // wait are needed.
  services.intercomDevice.clear();  // no current device: the button's own
  BUTTON_PROPERTY_MSG again;
  button->GetButtonProperty(again);
  EXPECT_EQ(fieldText(again.speaker), "desk speaker");
}

TEST_F(CallButtonTest, PressesWithin200MsAreDroppedAlsoAcrossTheTickWrap) {
  button->SetType(2);
  play("PR");
  EXPECT_EQ(takenCodes(), std::vector<std::uint32_t>{BUTTON_DOWN});
  // The window includes its end: a press exactly 200 ms after the accepted one is dropped, and one
  // at 201 ms is taken. The dropped press does not start a new window, or the press 1 ms later
  // would be dropped too.
  clock.advance(200ms);
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(takenCodes().empty());
  EXPECT_TRUE(button->IsOn()) << "a dropped press changes nothing";
  clock.advance(1ms);
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(takenCodes(), std::vector<std::uint32_t>{BUTTON_UP});

  // Move the tick count to 100 ms before its wrap.
  clock.advance(std::chrono::milliseconds(0x1'0000'0000ull - TickCount(clock) - 100));
  EXPECT_TRUE(button->SimulatePress(true));
  // The 32-bit tick count wraps in this step: the press came 100 ms before the wrap and the count
  // now reads 50. Unsigned subtraction still gives 150, which is inside the window. A plain
  // comparison of the two counts would see time running backwards.
  clock.advance(150ms);
  EXPECT_FALSE(button->SimulatePress(true)) << "the caller learns that the press was dropped";
  EXPECT_EQ(takenCodes().size(), 1u);
  // 150 + 51 = 201 ms since the accepted press, the first millisecond at which a new one counts.
  clock.advance(51ms);
  button->SimulatePress(true);
  EXPECT_EQ(takenCodes().size(), 1u);
}

TEST_F(CallButtonTest, DoubleClickCountsAsAPress) {
  button->SetType(1);
  play("PR");
  // Empties the queue, so that only the records of the double click are compared below.
  taken();
  clock.advance(300ms);
  // Qt delivers the second press of a quick pair as a double-click event instead of a press event,
  // so a button handling presses alone would lose it. The event is sent by itself here, without
  // the press and release that normally come before it.
  QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(20, 20), button->mapToGlobal(QPointF(20, 20)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(button, &doubleClick);
  EXPECT_EQ(takenCodes(), std::vector<std::uint32_t>{BUTTON_DOWN});
}

TEST_F(CallButtonTest, MoveModeReportsPlacesFromParentCoordinates) {
  // Entering move mode posts the menu request with the button's id. The presses, drags and
  // releases that follow then report places instead of making a call.
  button->RunMenuCommand(kButtonMove);
  EXPECT_TRUE(button->IsMoving());
  auto records = taken();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, BUTTON_MENU_MOVE);
  EXPECT_EQ(records[0].word(), 7u);

  play("P");
  EXPECT_EQ(takenCodes(), std::vector<std::uint32_t>{BUTTON_MOVE});
  // The button is at (10, 10) in its parent: (20, 20) inside it is (30, 30) there.
  QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), button->mapToGlobal(QPointF(20, 20)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(button, &move);
  // A column is 2 pixels wide and a row 4, both counted from 1 after a 2-pixel margin. Parent
  // point (30, 30) therefore gives column 28 / 2 + 1 = 15 and row 28 / 4 + 1 = 8.
  EXPECT_EQ(button->GetColumn(), (30 - 2) / 2 + 1);
  EXPECT_EQ(button->GetRow(), (30 - 2) / 4 + 1);
  EXPECT_EQ(takenCodes(), std::vector<std::uint32_t>{BUTTON_MOVE});
  QMouseEvent outside(QEvent::MouseMove, QPointF(-10, 20), button->mapToGlobal(QPointF(-10, 20)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);  // parent x 0: column 0
  QCoreApplication::sendEvent(button, &outside);
  // Column 0 is refused: the button keeps its last good place, column 15, and posts no move for
  // this step.
  EXPECT_EQ(button->GetColumn(), 15);
  EXPECT_TRUE(takenCodes().empty());

  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 20));
  records = taken();
  ASSERT_EQ(records.size(), 1u);
  // The release ends the mode and posts a single record, which closes the series of BUTTON_MOVE
  // records.
  EXPECT_EQ(records[0].code, BUTTON_MOVE_END);
  EXPECT_FALSE(button->IsMoving());
}

TEST_F(CallButtonTest, ResizeEndPostsTheSizeChange) {
  button->RunMenuCommand(kButtonSize);
  EXPECT_TRUE(button->IsResizing());
  // Two pixels inside the lower right corner. The drag then goes 20 to the right and 10 down,
  // which takes the size from 80 by 60 to 100 by 70.
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(78, 58));
  QMouseEvent drag(QEvent::MouseMove, QPointF(98, 68), button->mapToGlobal(QPointF(98, 68)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(button, &drag);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(98, 68));
  EXPECT_EQ(button->size(), QSize(100, 70));
  EXPECT_FALSE(button->IsResizing());
  const auto records = taken();
  // Nothing was taken from the queue before this, so neither the menu command nor the drag steps
  // posted anything. Unlike a move, a resize reports only its end.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, BUTTON_SIZE_CHANGED);
  EXPECT_EQ(records[0].word(), 7u);
}

TEST_F(CallButtonTest, ColourTooCloseToAStateColourIsRefused) {
  button->SetBkColor(0x102030);
  // One entry answers one colour dialog, in order. The refused first choice makes the command show
  // its message and ask again, which uses up the second entry.
  prompts.colours = {QColor(0, 255, 99), QColor(0, 255, 100)};  // 99 and 100 away from the green of state 2
  button->RunMenuCommand(kButtonColour);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], QStringLiteral("Выбранный цвет идентичный системному. Выберете, пожалуйста, другой"));
  EXPECT_EQ(button->GetBkColor(), RefFromColour(QColor(0, 255, 100)));
  ASSERT_EQ(prompts.colourInitials.size(), 2u);
  EXPECT_EQ(prompts.colourInitials[0], ColourFromRef(0x102030));
  EXPECT_EQ(prompts.colourInitials[1], QColor(0, 255, 99)) << "a repeat shows the colour chosen last";
  // The refused choice posts nothing; the request goes out once, after a colour has been accepted.
  EXPECT_EQ(takenCodes(), std::vector<std::uint32_t>{BUTTON_MENU_COLOUR});

  // An empty answer is a cancelled dialog: no request goes out and the colour accepted before
  // stays.
  prompts.colours = {std::nullopt};
  button->RunMenuCommand(kButtonColour);
  EXPECT_TRUE(takenCodes().empty());
  EXPECT_EQ(button->GetBkColor(), RefFromColour(QColor(0, 255, 100)));
}

TEST_F(CallButtonTest, FontChoicePostsOnlyWhenAccepted) {
  // No font has been put into the prompts yet, so this first run is the declined dialog.
  button->RunMenuCommand(kButtonFont);
  EXPECT_TRUE(takenCodes().empty());
  QFont chosen;
  chosen.setPixelSize(17);
  chosen.setBold(true);
  prompts.font = chosen;
  button->RunMenuCommand(kButtonFont);
  EXPECT_EQ(takenCodes(), std::vector<std::uint32_t>{BUTTON_MENU_FONT});
  // LOGFONT holds a character height as a negative number, so 17 pixels become -17; bold is weight
  // 700.
  EXPECT_EQ(button->GetLogFont().lfHeight, -17);
  EXPECT_EQ(button->GetLogFont().lfWeight, 700);
}

TEST_F(CallButtonTest, FaceColoursPerStateAndBlinkPhase) {
  // The same colour as 0x102030 in the next line: a COLORREF keeps red in its lowest byte, so red
  // is 0x30 and blue is 0x10.
  const QColor own(0x30, 0x20, 0x10);
  button->SetBkColor(0x102030);
  const QColor green(0, 255, 0), yellow(255, 255, 0), grey(140, 140, 140), blue(0, 0, 255), orange(254, 131, 6),
      busyGreen(0, 131, 6), darkGreen(0, 63, 0), cyan(128, 255, 255), purple(196, 64, 128);
  struct Case {
    std::uint32_t state;
    std::optional<QColor> steady, on, off;
  };
  const std::optional<QColor> none;
  // A colour left as none means the face is not filled in that phase. State 2 alternates between
  // yellow and green, while state 3 shows the button's own colour when steady, dark green in the
  // on-phase and no fill in the off-phase.
  const Case cases[] = {
      {0, grey, none, none},           {1, own, none, none},         {2, green, yellow, green},
      {3, own, darkGreen, none},       {4, none, yellow, none},      {5, blue, blue, none},
      {6, orange, busyGreen, none},    {7, none, darkGreen, none},   {8, cyan, cyan, none},
      {9, none, yellow, none},         {10, purple, purple, none},
  };
  button->SetType(1);
  // The look of an unfilled face is sampled from the widget instead of being written down as a
  // colour, since it depends on the background the widget is drawn with. Steady state 4 has no
  // fill.
  const QColor unfilled = [&] {
    button->SetState(4);
    return faceSample();
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    button->SetState(c.state);
    button->SetBlinkMode(1);
    EXPECT_EQ(faceSample(), c.steady.value_or(unfilled)) << "steady";
    button->SetBlinkMode(2);
    // The test writes the phase itself, so no blink timer has to run: 1 is the on-phase and 2 the
    // off-phase.
    button->blinkPhase = 1;
    EXPECT_EQ(faceSample(), c.on.value_or(unfilled)) << "on-phase";
    button->blinkPhase = 2;
    EXPECT_EQ(faceSample(), c.off.value_or(unfilled)) << "off-phase";
  }
  // Back to steady state 1, where the own colour would show; type 4 overrides it with grey.
  button->SetBlinkMode(1);
  button->SetState(1);
  button->SetType(4);
  EXPECT_EQ(faceSample(), grey) << "a switched-off button";
}

TEST_F(CallButtonTest, MicrophoneModeHatchesTheFace) {
  // Without a caption the two pictures differ by the hatching and not by any text.
  button->SetCaption("");
  button->SetState(3);
  const QImage plain = button->grab().toImage();
  g_bMicrophoneMode = 1;
  const QImage hatched = button->grab().toImage();
  // Put back right after the grab, because clearOneShotModes does not reset this global and later
  // tests would draw hatched faces.
  g_bMicrophoneMode = 0;
  int black = 0;
  // Counts pixels that turned black, leaving out a border of 4 pixels on each side of the 80 by 60
  // face. The bound of 100 is low against the 72 * 52 = 3744 pixels looked at, so the exact hatch
  // pattern may change.
  for (int y = 4; y < 56; ++y)
    for (int x = 4; x < 76; ++x) black += hatched.pixelColor(x, y) == QColor(Qt::black) && plain.pixelColor(x, y) != QColor(Qt::black);
  EXPECT_GT(black, 100);
}

TEST_F(CallButtonTest, RadioChannelFlagIsWrittenForRadioLinesOnChangeOnly) {
  button->SetAddress("1*radio control 1", "");  // channel 1: a station's receive channel
  // States 2 and 8 both count as an enabled channel and state 3 does not. Passing between 2 and 8
  // is therefore no change of the flag.
  button->SetState(2);
  EXPECT_TRUE(store.getBoolean("RadioChannelEnable", "1*radio control 1"));
  EXPECT_EQ(services.flushes, 1);
  button->SetState(8);  // already set: no write, no flush
  EXPECT_EQ(services.flushes, 1);
  EXPECT_TRUE(button->GetRadioChannelEnable());
  button->SetState(2);
  button->SetState(3);
  // The default given here is true, so only a stored false passes; a missing key would fail.
  EXPECT_FALSE(store.getBoolean("RadioChannelEnable", "1*radio control 1", true));
  EXPECT_EQ(services.flushes, 2);

  button->SetAddress("2001", "");  // not a radio line
  button->SetState(2);
  EXPECT_FALSE(store.hasKey("RadioChannelEnable", "2001"));
  EXPECT_FALSE(button->GetRadioChannelEnable());
  button->SetAddress("1*radio control 1", "");
  // The address is a radio line again, so the function number alone must keep states 3 and 2 from
  // writing.
  button->SetFunction(5);  // function buttons never write it
  button->SetState(3);
  button->SetState(2);
  EXPECT_EQ(services.flushes, 2);
}

TEST_F(CallButtonTest, StationControlButtonShowsItsFrequency) {
  services.station = "РС1";
  services.frequency = 0.0f;
  button->SetAddress("11*radio control 1", "");  // channel 11: the station's control channel
  BUTTON_PROPERTY_MSG record;
  button->GetButtonProperty(record);
  EXPECT_EQ(record.isStation, 1u);
  EXPECT_EQ(record.isStationControl, 1u);
  EXPECT_EQ(record.isStationGroup1, 0u);
  EXPECT_EQ(fieldText(record.stationId), "РС1");
  services.frequency = 151.25f;
  // The same address is set again after a change of frequency, so the comparison does not depend
  // on the button noticing the new value by itself.
  button->SetAddress("11*radio control 1", "");
  const QImage withFrequency = button->grab().toImage();
  services.frequency = 0.0f;
  button->SetAddress("11*radio control 1", "");
  EXPECT_NE(button->grab().toImage(), withFrequency) << "a frequency of 0.0 shows no frequency line";
}

TEST_F(CallButtonTest, WordWiderThanTheDefaultButtonShowsWholeOrEndsInAnEllipsis) {
  // The default button is 60 by 50 pixels; the caption's ink must stay inside its face, not run off both
  // edges as a centred word too wide for it would.
  button->setGeometry(10, 10, 60, 50);
  // Four pixels are kept free on each side, which leaves 52 by 42 pixels for the text.
  const QRect room = button->rect().adjusted(4, 4, -4, -4);
  button->SetCaption("");
  // The face without a caption is the reference: a pixel that differs from it later belongs to the
  // caption.
  const QImage blank = button->grab().toImage();
  for (const char* caption : {"Удержание", "Северная", "Дежурный", "Переадресация абонента"}) {
    SCOPED_TRACE(caption);
    button->SetCaption(caption);
    const FittedCaption fitted = FitCaption(button->font(), room, QString::fromUtf8(caption));
    EXPECT_TRUE(fitted.text == QString::fromUtf8(caption) || fitted.text.contains(QChar(0x2026)))
        << fitted.text.toStdString();
    EXPECT_TRUE(CaptionWordsFit(fitted, room));
    const QImage drawn = button->grab().toImage();
    ASSERT_EQ(drawn.size(), blank.size());
    // Both bounds start past the opposite edge, so a caption that draws nothing leaves left at 60
    // and right at -1 and fails the first check below.
    int left = drawn.width();
    int right = -1;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        if (drawn.pixel(x, y) != blank.pixel(x, y)) left = std::min(left, x), right = std::max(right, x);
    EXPECT_LE(left, right) << "the caption draws nothing";
    // At a width of 60 the ink may reach from 3 to 56, one pixel beyond the room on either side.
    EXPECT_GE(left, 3);
    EXPECT_LE(right, drawn.width() - 4);
  }
  // A word that fits keeps the button's own font.
  EXPECT_EQ(FitCaption(button->font(), room, QStringLiteral("Пост")).font, button->font());
}

}  // namespace
}  // namespace ui
