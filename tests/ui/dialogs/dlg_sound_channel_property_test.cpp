// The sound channels dialog over fake devices and real generators on a manual clock: the device lists,
// loop-back and tone clicks, the generators' start and stop with the addresses remembered in every box,
// the statistics windows fed by device, and the dialog's end stopping every generator it started.
#include "dialog_fixture.h"
#include "ui/window/label_check.h"

#include "foundation/message_codes.h"
#include "model/generator_fixture.h"
#include "ui/dialogs/dlg_sound_channel_property.h"
#include "ui/dialogs/owner_drawn_controls.h"

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <fmt/format.h>

#include <set>

namespace ui::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Stands in for the sound devices: the list queries answer from fields a test sets, and the
// commands append one text line to a log, so a test can compare both arguments and order.
// Documenting channels are also kept as state, because the dialog asks for them again after adding
// or removing one.
class FakeDevices final : public SoundDeviceControl {
public:
  // Kind 1 gives the playing devices and any other kind gives `all`; a device counts as able to do
  // both when its name is in both lists.
  std::vector<std::string> GetSoundDeviceList(int kind) const override { return kind == 1 ? play : all; }
  std::vector<std::string> GetControlDeviceNames() const override { return control; }
  void SetLoopback(const std::string& device, bool enable, int value) override {
    log.push_back(fmt::format("loopback {} {} {}", device, enable, value));
  }
  // Keys have the form "device:source", so a device looped to itself is "headset #1:headset #1".
  // The query is not logged, which keeps the exact log comparisons free of lookups.
  bool HasDocumentingChannel(const std::string& device, const std::string& source) override {
    return channels.count(device + ":" + source) != 0;
  }
  void AddDocumentingChannel(const std::string& device, const std::string& source, bool telephone, int value) override {
    channels.insert(device + ":" + source);
    log.push_back(fmt::format("add {}:{} {} {}", device, source, telephone, value));
  }
  void RemoveDocumentingChannel(const std::string& device, const std::string& source) override {
    channels.erase(device + ":" + source);
    log.push_back(fmt::format("remove {}:{}", device, source));
  }
  void PlaySine(const std::string& device, int durationMs, int frequency1, int frequency2) override {
    log.push_back(fmt::format("sine {} {} {} {}", device, durationMs, frequency1, frequency2));
  }
  void PlayingListDelete(const std::string& device) override { log.push_back("stop " + device); }

  std::vector<std::string> play, all, control;
  std::set<std::string> channels;
  // A reference to the fixture's log, so the lines stay readable after the dialog has taken
  // ownership of the fake, and a second dialog's fake can write to the same log.
  std::vector<std::string>& log;
  explicit FakeDevices(std::vector<std::string>& sharedLog) : log(sharedLog) {}
};

// Keeps the order of the box, so a caller can check sorting as well as content.
std::vector<std::string> Items(const QComboBox& box) {
  std::vector<std::string> items;
  for (int i = 0; i < box.count(); ++i) items.push_back(box.itemText(i).toStdString());
  return items;
}

class SoundChannelDialogTest : public DialogFixture {
protected:
  SoundChannelDialogTest() {
    auto fake = std::make_unique<FakeDevices>(log);
    // The raw pointer is taken before the move, since the dialog owns the fake from then on. It
    // lets a test change the devices later and must not be used once the dialog is destroyed.
    devices = fake.get();
    // Deliberately not in alphabetical order; otherwise the sorted lists expected after a refresh
    // would prove nothing.
    devices->play = {"headset #2", "headset #1"};
    devices->all = {"headset #1", "microphone #1", "headset #2"};
    devices->control = {"radio control #1"};
    dialog = std::make_unique<CDlgSoundChannelProperty>(
        &mainWindow, services(), std::move(fake),
        GeneratorServices{timers, windowQueue, linkQueue, usbQueue, random, {}});
    dialog->Create();
    dialog->Refresh();
    dialog->Show(true);
    // Drops what creating and showing the dialog posted, so a test counts its own records from
    // zero.
    posted();
  }
  std::vector<Posted> calls() { return Drain(windowQueue, foundation::INFO_MESSAGE); }
  // The text goes in before the click because the click starts the generator with the address
  // shown. A box already checked is not clicked, as that would switch the generator off; then just
  // the text changes.
  void startGenerator(int index, const QString& text) {
    dialog->GeneratorAddress(index).lineEdit()->setText(text);
    if (!dialog->GeneratorCheck(index).isChecked()) dialog->GeneratorCheck(index).click();
  }

  // The dialog is declared last and so destroyed first: its generators still use the random source
  // and the queues while they stop, and those must outlive it.
  ScriptedRandom random;
  foundation::Queue windowQueue, usbQueue;
  std::vector<std::string> log;
  std::vector<PostedRecord> linkRecords;
  FakeDevices* devices;
  std::unique_ptr<CDlgSoundChannelProperty> dialog;
};

TEST_F(SoundChannelDialogTest, RefreshFillsTheSortedDeviceListsAndShowsTheValues) {
  // "microphone #1" is missing because it is not among the playing devices. The tone list below
  // joins the playing devices with the control devices instead.
  EXPECT_THAT(Items(dialog->LoopbackDevice()), ElementsAre("headset #1", "headset #2"))
      << "devices that both play and record";
  EXPECT_THAT(Items(dialog->ToneDevice()), ElementsAre("headset #1", "headset #2", "radio control #1"));
  EXPECT_EQ(dialog->LoopbackDevice().currentIndex(), 0);
  EXPECT_EQ(dialog->ToneDevice().currentIndex(), 0);
  const std::pair<int, int> shown[] = {{1004, 1000}, {1161, 0}, {1005, 0},   {1212, 1},  {1213, 1},
                                       {1214, 3},    {1217, 9}, {1215, 60}, {1218, 120}, {1216, 50}};
  for (const auto& [id, value] : shown) EXPECT_EQ(dialog->Value(id).value(), value) << id;
  advance(10min);
  EXPECT_TRUE(dialog->IsShown()) << "after a refresh the dialog never hides by itself";
}

TEST_F(SoundChannelDialogTest, WithoutDevicesTheListsAreEmptyAndTheDeviceKeysDoNothing) {
  devices->play.clear();
  devices->all.clear();
  devices->control.clear();
  // The lists are read on refresh, so emptying the fake's fields has no effect on the boxes until
  // this call.
  dialog->Refresh();
  EXPECT_EQ(dialog->LoopbackDevice().count(), 0);
  EXPECT_EQ(dialog->ToneDevice().count(), 0);
  dialog->LoopbackCheck().click();
  dialog->ToneCheck().click();
  dialog->StatisticsKey().click();
  EXPECT_THAT(log, IsEmpty());
}

TEST_F(SoundChannelDialogTest, TwoLoopBackClicksAddAndThenRemoveTheDevicesChannelToItself) {
  dialog->LoopbackCheck().click();
  dialog->LoopbackCheck().click();
  EXPECT_THAT(log, ElementsAre("loopback headset #1 true 1", "add headset #1:headset #1 false 1",
                               "loopback headset #1 false 1", "remove headset #1:headset #1"));
  EXPECT_EQ(posted().size(), 2u) << "each click sounds";
  // Put straight into the fake, not through the dialog, so the check box can turn on only if the
  // dialog asks the devices when the choice changes.
  devices->channels.insert("headset #2:headset #2");
  dialog->LoopbackDevice().setCurrentIndex(1);
  // Qt emits activated for a user's choice and not for setCurrentIndex, so the test emits it by
  // hand to run the dialog's handler.
  emit dialog->LoopbackDevice().activated(1);
  EXPECT_TRUE(dialog->LoopbackCheck().isChecked()) << "the box shows the chosen device's channel";
}

TEST_F(SoundChannelDialogTest, TheToneFollowsTheTonesStartedHere) {
  dialog->Value(1161).setValue(425);
  dialog->ToneCheck().click();
  dialog->ToneCheck().click();
  // The duration field starts at 0, which reached the device as -1 in the first tone; a value of
  // 300 is passed on unchanged. The second click stopped the tone, so this third one starts it
  // again.
  dialog->Value(1005).setValue(300);
  dialog->ToneCheck().click();
  EXPECT_THAT(log, ElementsAre("sine headset #1 -1 1000 425", "stop headset #1", "sine headset #1 300 1000 425"));
  log.clear();
  dialog->ToneDevice().setCurrentIndex(1);
  emit dialog->ToneDevice().activated(1);
  EXPECT_THAT(log, ElementsAre("stop headset #2")) << "choosing a device without a tone of ours stops what plays";
  EXPECT_FALSE(dialog->ToneCheck().isChecked());
  // Going back to the first device checks the box again: the tone started there is remembered per
  // device, and the stop sent to the second device did not clear it.
  dialog->ToneDevice().setCurrentIndex(0);
  emit dialog->ToneDevice().activated(0);
  EXPECT_TRUE(dialog->ToneCheck().isChecked());
}

TEST_F(SoundChannelDialogTest, AValueOutOfRangeIsReportedAndTheHandlerGoesOnWithIt) {
  // The spin box itself accepts 3500, so the range is checked by the dialog and not by the
  // control. 3400 below is the limit and still passes; that click also clears the earlier message.
  dialog->Value(1004).setValue(3500);
  dialog->ToneCheck().click();
  EXPECT_THAT(dialog->ValidationText().toStdString(), ::testing::HasSubstr("от 0 до 3400"));
  EXPECT_THAT(log, ElementsAre("sine headset #1 -1 3500 0"));
  dialog->Value(1004).setValue(3400);
  dialog->ToneCheck().click();
  EXPECT_TRUE(dialog->ValidationText().isEmpty());
}

TEST_F(SoundChannelDialogTest, ANewAddressIsStoredAndOfferedInEveryBox) {
  startGenerator(1, "10.0.0.2");
  // Addresses are stored in the order they were started, with a comma after each one, the last
  // included.
  EXPECT_EQ(store.getString("Options", "SavedAddress"), "10.0.0.2,");
  startGenerator(0, "10.0.0.3");
  EXPECT_EQ(store.getString("Options", "SavedAddress"), "10.0.0.2,10.0.0.3,");
  for (QComboBox* box : {&dialog->GeneratorAddress(0), &dialog->GeneratorAddress(1), &dialog->GeneratorAddress(2),
                         &dialog->CarrierAddress()})
    EXPECT_THAT(Items(*box), ::testing::IsSupersetOf({"10.0.0.2", "10.0.0.3"}));
  // Adding an address changes the lists of all the boxes, which must not disturb the text in a box
  // whose generator is running.
  EXPECT_EQ(ComboBox_GetEditText(dialog->GeneratorAddress(1)), "10.0.0.2") << "a box keeps the text it shows";
  EXPECT_EQ(ComboBox_GetEditText(dialog->GeneratorAddress(0)), "10.0.0.3");
  EXPECT_TRUE(posted().empty()) << "the generators' keys sound no click";

  CDlgSoundChannelProperty again(&mainWindow, services(), std::make_unique<FakeDevices>(log),
                                 GeneratorServices{timers, windowQueue, linkQueue, usbQueue, random, {}});
  again.Create();
  // Create alone loads the stored addresses; this second dialog is never refreshed.
  EXPECT_THAT(Items(again.CarrierAddress()), ::testing::IsSupersetOf({"10.0.0.2", "10.0.0.3"}))
      << "a new dialog offers the stored addresses";
}

TEST_F(SoundChannelDialogTest, CallGeneratorOneStartsOneGeneratorPerEntryAndStopsThemAll) {
  // Generator 0 splits its text at the semicolons, so "a;b;c" makes three threads. Generator 1
  // given the same text makes one, and it keeps running when generator 0 is switched off.
  startGenerator(0, "a;b;c");
  EXPECT_EQ(dialog->Generators().CallGeneratorThreads(0), 3u);
  startGenerator(1, "a;b;c");
  EXPECT_EQ(dialog->Generators().CallGeneratorThreads(1), 1u);
  dialog->GeneratorCheck(0).click();
  EXPECT_EQ(dialog->Generators().CallGeneratorThreads(0), 0u);
  EXPECT_EQ(dialog->Generators().CallGeneratorThreads(1), 1u);
}

TEST_F(SoundChannelDialogTest, TheCarrierGeneratorRunsWhileItsBoxIsChecked) {
  dialog->CarrierAddress().lineEdit()->setText("1*ptt pedal #1");
  dialog->Value(1216).setValue(5);
  dialog->CarrierCheck().click();
  EXPECT_TRUE(dialog->Generators().IsCarrierGeneratorRunning());
  // Reads linkRecords when called, so a fresh posted() has to be assigned before each count. As
  // posted() empties the queue, a count covers just the time since the previous one.
  const auto pedalDowns = [this] {
    return std::count_if(linkRecords.begin(), linkRecords.end(), [](const PostedRecord& r) { return r.code == foundation::FOOT_PEDAL_DOWN; });
  };
  linkRecords = posted();
  EXPECT_EQ(pedalDowns(), 1) << "the first line comes at the start";
  advance(5ms);
  linkRecords = posted();
  EXPECT_EQ(pedalDowns(), 0) << "the interval 5 is raised to 10";
  // The two steps add up to 10 ms: with the entered interval of 5 a line would have come after the
  // first step already.
  advance(5ms);
  linkRecords = posted();
  EXPECT_EQ(pedalDowns(), 1);
  dialog->CarrierCheck().click();
  EXPECT_FALSE(dialog->Generators().IsCarrierGeneratorRunning());
  EXPECT_EQ(store.getString("Options", "SavedAddress"), "") << "the carrier address is not remembered";
}

// The record is zeroed first, so the fields a test does not set are 0 and not leftover memory.
foundation::USB_STATISTIC_MSG statistic(const std::string& device, std::uint64_t bytes) {
  foundation::USB_STATISTIC_MSG record{};
  foundation::copyText(record.szDevice, device);
  record.bytesReceived = bytes;
  return record;
}

TEST_F(SoundChannelDialogTest, EachDeviceHasOneStatisticsWindowThatKeepsItsValues) {
  // This record comes before the window exists and is not kept for it: the window opens below with
  // an empty value, not with 5.
  dialog->UpdateUsbStatistic(statistic("headset #1", 5));
  EXPECT_EQ(dialog->StatisticWindow("headset #1"), nullptr) << "no window before the operator opens one";
  dialog->StatisticsKey().click();
  CDlgUsbProtoStatistic* window = dialog->StatisticWindow("headset #1");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsShown());
  EXPECT_EQ(window->windowTitle(), "headset #1");
  EXPECT_EQ(window->ValueText(1017), "");
  // The value is 4294967303, that is 2^32 + 7. The window shows 7, so the display carries the low
  // 32 bits of the 64-bit counter. The record for "headset #2" that follows must not reach this
  // window.
  dialog->UpdateUsbStatistic(statistic("headset #1", 0x1'0000'0007));
  dialog->UpdateUsbStatistic(statistic("headset #2", 9));
  EXPECT_EQ(window->ValueText(1017), "7");

  // Closing hides the window without destroying it, which is why the pointer stays usable and the
  // value 7 is still there when the key is pressed again.
  window->close();
  EXPECT_FALSE(window->IsShown());
  dialog->StatisticsKey().click();
  EXPECT_EQ(dialog->StatisticWindow("headset #1"), window) << "the same window again";
  EXPECT_TRUE(window->IsShown());
  EXPECT_EQ(window->ValueText(1017), "7");
  advance(10min);
  EXPECT_TRUE(window->IsShown()) << "a statistics window never hides by itself";
}

TEST_F(SoundChannelDialogTest, DestroyingTheDialogStopsEveryGeneratorItStarted) {
  startGenerator(0, "a;b");
  startGenerator(1, "c");
  startGenerator(2, "d");
  dialog->CarrierAddress().lineEdit()->setText("255*radio control #1");
  dialog->CarrierCheck().click();
  // Gives the generators time to place their calls. Both queues are then emptied, so what is read
  // after the reset comes from the destruction alone.
  advance(200ms);
  calls();
  posted();
  dialog.reset();
  std::vector<std::string> released;
  for (const Posted& call : calls()) {
    EXPECT_EQ(call.code, foundation::GENERATOR_CALL_STOP);
    released.push_back(call.text);
  }
  // Generator 0 gives two of the stops and generators 1 and 2 one each; the order in which they
  // stop is left open.
  EXPECT_THAT(released, ::testing::UnorderedElementsAre("a", "b", "c", "d"));
  EXPECT_EQ(posted().size(), 8u) << "the carrier generator freed its channels";
  // The timers belong to the fixture and outlive the dialog, so a generator timer left armed would
  // fire in this minute and show up in the queues.
  advance(60s);
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_THAT(posted(), IsEmpty());
}

TEST_F(SoundChannelDialogTest, EveryTextShowsWhole) {
  dialog->adjustSize();
  const QImage shot = dialog->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  // Comparing with an empty list, and not just testing for emptiness, makes a failure print the
  // texts that are cut off.
  EXPECT_EQ(TextsNotWhole(*dialog), std::vector<std::string>{});
}

}  // namespace
}  // namespace ui::testing
