// tools/guigallery/dialog_gallery.cpp - Renders each page dialog the way the operator meets it, with a
// few rows of sample contents, without a running terminal.
#include "dialog_gallery.h"

#include "gallery_sound_host.h"

#include "foundation/queue.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/clock.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"
#include "ui/dialogs/dlg_advanced_options.h"
#include "ui/dialogs/dlg_button_property.h"
#include "ui/dialogs/dlg_dialer.h"
#include "ui/dialogs/dlg_incoming_queue.h"
#include "ui/dialogs/dlg_internal.h"
#include "ui/dialogs/dlg_notebook.h"
#include "ui/dialogs/dlg_page_add.h"
#include "ui/dialogs/dlg_page_property.h"
#include "ui/dialogs/dlg_pedal_config.h"
#include "ui/dialogs/dlg_ptt_assign.h"
#include "ui/dialogs/dlg_radio_mode.h"
#include "ui/dialogs/dlg_radiostation_set.h"
#include "ui/dialogs/dlg_radiostations.h"
#include "ui/dialogs/dlg_record_level.h"
#include "ui/dialogs/dlg_sheet_property.h"
#include "ui/dialogs/dlg_sound_channel_property.h"
#include "ui/dialogs/dlg_sounds_options.h"
#include "ui/dialogs/dlg_status_window.h"
#include "ui/dialogs/dlg_usb_proto_statistic.h"
#include "ui/dialogs/dlg_volume.h"
#include "ui/dialogs/dlg_volume_level.h"
#include "ui/dialogs/owner_drawn_controls.h"
#include "ui/window/label_check.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <cstdio>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gallery {

namespace {

// Draws the program's dialogs with sample contents into a gallery sheet and finds texts that do
// not fit. addDialogRow looks a name up in a table of drawing functions and runs the one found on
// a new Bench, which holds the store, timers, queues and parent window that dialogs need. A
// drawing function writes its sample settings first, then builds and shows the dialog, lets Qt
// handle pending events and passes it to addChecked. That adds the picture and gathers cut texts
// in the Bench, from which addDialogRow reports the outcome.
struct Bench {
  Bench() { mainWindow.setGeometry(0, 0, 800, 600); }
  ui::DialogServices services() { return ui::DialogServices{store, timers, linkQueue, {}}; }

  platform::ManualClock clock;
  // Needs the clock declared above it, as members are constructed in the order of their
  // declaration. No drawing function moves that clock.
  platform::TimerService timers{clock};
  platform::ConfigStore store;
  foundation::Queue linkQueue;
  foundation::Queue windowQueue;
  foundation::Queue usbQueue;
  QWidget mainWindow;
  std::vector<std::string> cut;  // texts of the drawn dialogs that do not show whole
};

/// Two headsets and a radio-control unit that answer and do nothing.
class SampleDevices final : public ui::SoundDeviceControl {
public:
  // The kind asked for is ignored: playing and recording get the same two headsets.
  std::vector<std::string> GetSoundDeviceList(int) const override { return {"headset #1", "headset #2"}; }
  std::vector<std::string> GetControlDeviceNames() const override { return {"radio control #1"}; }
  void SetLoopback(const std::string&, bool, int) override {}
  bool HasDocumentingChannel(const std::string&, const std::string&) override { return false; }
  void AddDocumentingChannel(const std::string&, const std::string&, bool, int) override {}
  void RemoveDocumentingChannel(const std::string&, const std::string&) override {}
  void PlaySine(const std::string&, int, int, int) override {}
  void PlayingListDelete(const std::string&) override {}
};

/// Headsets 1 and 2, a speaker and a desk microphone attached; every mode counts as valid.
class SampleTalkDevices final : public ui::TalkDeviceQueries {
public:
  // The microphone is left out of the playing devices, as the speaker is in both lists. "Гарнитура
  // 3" is in neither, so a configuration that names it shows a device that is not attached.
  std::vector<std::string> GetSoundDeviceList(int kind) override {
    if (kind == ui::kPlayingSoundDevices) return {"Гарнитура 1", "Гарнитура 2", "Динамик"};
    return {"Гарнитура 1", "Гарнитура 2", "Динамик", "Микрофон"};
  }
  std::vector<std::string> GetRadioControlDeviceNames() override { return {"radio control 1"}; }
  bool IsValidReciveMode(int) override { return true; }
  bool IsValidTransmitMode(int) override { return true; }
  bool IsValidRadioReciveMode(int, const std::string&) override { return true; }
  bool IsValidRadioTransmitMode(int, const std::string&) override { return true; }
};

/// Two stations paired as main and reserve, a third on its own; the intercom with its handset unplugged.
struct TalkDeviceBench {
  // Fills the bench's own store and makes it the settings store of the whole process, for code
  // that reads settings without being given a store. Only one such object should exist at a time,
  // as the destructor clears that pointer. Drawing functions create it before the dialog, so the
  // dialog is built with the settings in place and destroyed while they can still be reached.
  explicit TalkDeviceBench(Bench& bench) : store(bench.store) {
    platform::setSettingsStore(&store);
    store.setString("Radiostations", "1", "Река");
    store.setString("Radiostations", "2", "Река резерв");
    store.setString("Radiostations", "3", "Порт");
    const std::string river = "RadiostationsControl\\1";
    store.setString(river, "Control", "26*radio control 1");
    // The pair is stored from both sides: station 1 names 2, and station 2 names 1 below. Station
    // 3 gets no section of its own, which leaves it unpaired.
    store.setString(river, "Pair", "2");
    store.setString("RadiostationsControl\\2", "Status", "2");
    store.setString("RadiostationsControl\\2", "Pair", "1");
    // The main station and the intercom get the same talk devices, so one sample serves the radio
    // and the intercom dialogs.
    for (const std::string& section : {river, std::string("InternalCommunicationControl")}) {
      store.setString(section, "Headset1", "Гарнитура 1");
      // This headset is missing from the lists of SampleTalkDevices on purpose: it shows how a
      // dialog draws a device that is configured but not attached.
      store.setString(section, "Headset2", "Гарнитура 3");
      store.setString(section, "Speaker", "Динамик");
      store.setString(section, "MicHeadset1", "Гарнитура 1");
      store.setString(section, "MicDesk", "Микрофон");
      store.setInteger(section, "ReciveMode", 0);
      store.setInteger(section, "TransmitMode", 2);
    }
    store.setString("InternalCommunicationControl", "Telephone", "Трубка");
  }
  // Takes back the global pointer, which would otherwise still point at the bench's store after
  // the bench is gone.
  ~TalkDeviceBench() { platform::setSettingsStore(nullptr); }

  platform::ConfigStore& store;
  SampleTalkDevices devices;
};

foundation::INCOMING_CALL_PROPERTY_MSG sampleCall(const char* token, const char* address, const char* number) {
  // The braces zero the record, so fields that are not filled here do not hold chance values.
  foundation::INCOMING_CALL_PROPERTY_MSG call{};
  foundation::copyText(call.szToken, token);
  foundation::copyText(call.szAddress, address);
  foundation::copyText(call.szRemoteNumber, number);
  foundation::GetTimeStamp(&call.stamp);
  return call;
}

/// Adds the dialog's picture as it is now and notes its texts that do not show whole.
void addChecked(GallerySheet& picture, Bench& bench, const QString& caption, QWidget& dialog) {
  picture.addRow(caption, dialog);
  // The texts are examined in the same state as the picture just added. The caption goes in front
  // of each one, so that a dialog drawn in several states shows in which of them a text is cut.
  for (const std::string& text : ui::TextsNotWhole(dialog))
    bench.cut.push_back(caption.toStdString() + ": " + text);
}

/// Shows the dialog, lets its layout settle and adds its picture.
void addShown(GallerySheet& picture, Bench& bench, ui::CDlgBase& dialog) {
  // The order matters: the dialog is created, then shown, and the pending events are handled
  // before the picture is taken, since Qt may put off layout work until then. The caption is the
  // dialog's own title, read at the end.
  dialog.Create();
  dialog.Show(true);
  QCoreApplication::processEvents();
  addChecked(picture, bench, dialog.windowTitle(), dialog);
}

void addInformation(GallerySheet& picture, Bench& bench) {
  ui::CDlgStatusWindow dialog(&bench.mainWindow, bench.services());
  // Each record is one text whose lines are divided by line breaks, with the time on the first
  // line.
  dialog.List().Print("12:00:01.25\nСоединение установлено\nАбонент: Пульт 2\n", false);
  dialog.List().Print("12:00:09.80\nРазъединение соединения\nПричина: исходящее разъединение\n", false);
  addShown(picture, bench, dialog);
}

void addIncomingQueue(GallerySheet& picture, Bench& bench) {
  // The two gateways are stored before the dialog is built. Their addresses are the hosts of the
  // first two sample calls below, so one call comes through each gateway.
  bench.store.setString("EndPointParameters", "DefaultCityGateway", "10.0.0.1");
  bench.store.setString("EndPointParameters", "DefaultAtcGateway", "10.0.0.2");
  ui::CDlgIncomingQueue dialog(&bench.mainWindow, bench.services());
  // The queue is drawn twice, first empty and then with three calls and the second one selected.
  // Both pictures carry the dialog's title as caption.
  addShown(picture, bench, dialog);
  dialog.AddCall(sampleCall("t1", "5551234@10.0.0.1", "5551234"));
  dialog.AddCall(sampleCall("t2", "301@10.0.0.2", "301"));
  // A call with neither address nor number, to show what the list does when the caller is unknown.
  dialog.AddCall(sampleCall("t3", "", ""));
  dialog.List().SelectRow(1);
  QCoreApplication::processEvents();
  addChecked(picture, bench, dialog.windowTitle(), dialog);
}

void addNotebook(GallerySheet& picture, Bench& bench) {
  bench.store.setString("Phonebook", "101", "Дежурный по станции");
  bench.store.setString("Phonebook", "+74951234567", "Диспетчерская, резерв");
  // A number with a plus sign and a long name with a comma stand beside a short number; the entry
  // after it has no name at all.
  bench.store.setString("Phonebook", "205", "");
  ui::CDlgNotebook dialog(&bench.mainWindow, bench.services(), {});
  addShown(picture, bench, dialog);
  // Selected only after the first picture, so the sheet shows the list both without and with this
  // selection.
  dialog.List().SelectRow(0);
  QCoreApplication::processEvents();
  addChecked(picture, bench, QStringLiteral("%1, first row selected").arg(dialog.windowTitle()), dialog);
}

void addDialer(GallerySheet& picture, Bench& bench) {
  bench.store.setString("EndPointParameters", "DefaultCityGatewayName", "Город");
  bench.store.setString("EndPointParameters", "DefaultAtcGatewayName", "АТС");
  ui::CDlgDialer dialog(&bench.mainWindow, bench.services(), {});
  dialog.Create();
  dialog.Show(true);
  // Real clicks on the keys take the dialog through its own handling: a number is entered and
  // called, and then new digits are typed. The picture shows what the dialog holds at that point,
  // as its caption says.
  for (const int key : {1007, 1008, 1009, 1006, 1011, 1012}) dialog.Key(key)->click();
  QCoreApplication::processEvents();
  addChecked(picture, bench, QStringLiteral("%1: \"45\" typed after \"123\" was called").arg(dialog.windowTitle()), dialog);
  dialog.Show(false);
  // The same dialog is used again in frequency mode, hidden beforehand. The keys that follow are
  // clicked after the switch, so they are handled in the new mode, and the title is read anew for
  // the caption.
  dialog.ToggleFrequencyMode("1");
  for (const int key : {1007, 1011, 1024, 1023, 1008}) dialog.Key(key)->click();
  QCoreApplication::processEvents();
  addChecked(picture, bench, dialog.windowTitle(), dialog);
}

/// Starts nothing: the gallery only draws the buttons.
class NoPrograms final : public platform::ProgramStarter {
public:
  // Answers false so that a caller is told that no program was started.
  bool Start(const std::vector<std::string>&) override { return false; }
};

void addAdvancedOptions(GallerySheet& picture, Bench& bench) {
  NoPrograms programs;
  ui::CDlgAdvancedOptions dialog(&bench.mainWindow, bench.services(), programs);
  addShown(picture, bench, dialog);
  // The second picture comes from the same dialog with its buttons disabled, the look without the
  // configuration right.
  dialog.EnableButtons(false);
  QCoreApplication::processEvents();
  addChecked(picture, bench, QStringLiteral("%1 without the configuration right").arg(dialog.windowTitle()), dialog);
}

void addButtonProperty(GallerySheet& picture, Bench& bench) {
  ui::ButtonPropertyLinks links;
  // Stands in for the running sound system: the same two headsets are given whatever kind is asked
  // for. The links that are not set here keep their default.
  links.soundDevices = [](int) { return std::vector<std::string>{"headset #1", "headset #2"}; };
  links.hostAddress = [] { return std::string("10.0.0.5"); };
  ui::CDlgButtonProperty dialog(&bench.mainWindow, links);
  dialog.EnableEditing();
  // The title is set by hand before the dialog is shown, because the picture's caption is taken
  // from it.
  dialog.setWindowTitle(QStringLiteral("Изменение свойств кнопки..."));
  dialog.CaptionEdit().setText(QStringLiteral("Пульт 2"));
  dialog.AddressEdit().setText(QStringLiteral("10.0.0.2"));
  dialog.SetFunction(0);
  dialog.SetTypeIndex(1);
  dialog.show();
  QCoreApplication::processEvents();
  addChecked(picture, bench, dialog.windowTitle(), dialog);
}

void addPageAdd(GallerySheet& picture, Bench& bench) {
  // Declared ahead of the dialog that is given it, so that it is destroyed after the dialog.
  ui::QtUiPrompts prompts;
  ui::CDlgPageAdd dialog(nullptr, prompts);
  dialog.NameEdit().setText(QStringLiteral("Связь"));
  dialog.show();
  QCoreApplication::processEvents();
  addChecked(picture, bench, dialog.windowTitle(), dialog);
}

void addPageProperty(GallerySheet& picture, Bench& bench) {
  ui::QtUiPrompts prompts;
  ui::CDlgPageProperty dialog(nullptr, prompts, ui::PageProperties{QStringLiteral("Пульты"), 1, 3});
  // Called directly in place of a click on "Изменить", so the dialog is drawn in the state after
  // that button.
  dialog.OnChange();
  dialog.show();
  QCoreApplication::processEvents();
  addChecked(picture, bench, QStringLiteral("%1 after \"Изменить\"").arg(dialog.windowTitle()), dialog);
}

void addSheetProperty(GallerySheet& picture, Bench& bench) {
  ui::CDlgSheetProperty dialog(nullptr, ui::PanelProperties{{0, 0, 264, 476}, 1, true, 0, 30});
  dialog.show();
  QCoreApplication::processEvents();
  addChecked(picture, bench, dialog.windowTitle(), dialog);
}

void addSoundChannels(GallerySheet& picture, Bench& bench) {
  // The sample list mixes commas and a semicolon and ends in a comma, so the three addresses come
  // with uneven separators and an empty last part.
  bench.store.setString("Options", "SavedAddress", "10.77.77.2,10.77.77.3;10.77.77.4,");
  // The dialog takes ownership of the sample devices. Its generator gets the bench's timers and
  // queues, so nothing here reaches a real device.
  ui::CDlgSoundChannelProperty dialog(
      &bench.mainWindow, bench.services(), std::make_unique<SampleDevices>(),
      ui::GeneratorServices{bench.timers, bench.windowQueue, bench.linkQueue, bench.usbQueue, platform::sharedRandom(),
                            {}});
  dialog.Create();
  // Called by hand before the dialog is shown, so that the picture has its contents; addShown has
  // no such step, which is why it is not used here.
  dialog.Refresh();
  dialog.Show(true);
  QCoreApplication::processEvents();
  addChecked(picture, bench, dialog.windowTitle(), dialog);
}

void addUsbStatistic(GallerySheet& picture, Bench& bench) {
  ui::CDlgUsbProtoStatistic dialog(&bench.mainWindow, bench.services(), "headset #1");
  // Starts from zeros, so the counters not set below read as none.
  foundation::USB_STATISTIC_MSG record{};
  record.bytesReceived = 1'234'567;
  record.bytesSent = 1'198'080;
  record.audioBytesReceived = 960'000;
  record.audioBytesSent = 958'720;
  // The current and the average rate are set to the same number, as for a steady stream. The audio
  // rates of 16,000 stay below the total rates of 20,480 and 19,968, since audio is only a part of
  // the traffic.
  record.receiveRate = record.averageReceiveRate = 20'480;
  record.sendRate = record.averageSendRate = 19'968;
  record.audioReceiveRate = record.averageAudioReceiveRate = record.audioSendRate = record.averageAudioSendRate = 16'000;
  record.tickInterval = 1000;
  record.lastReadLength = 512;
  record.receivePacketLength = record.sendPacketLength = 128;
  // Only the first entry of each sequence table is filled; the others keep their zeros.
  record.received[0].lastSequence = 7'512;
  record.sent[0].lastSequence = 7'490;
  record.received[0].skippedTotal = 3;
  // The first picture shows the dialog before any record has come, the second one after Update has
  // filled it.
  addShown(picture, bench, dialog);
  dialog.Update(record);
  QCoreApplication::processEvents();
  addChecked(picture, bench, dialog.windowTitle(), dialog);
}

void addRadioMode(GallerySheet& picture, Bench& bench) {
  TalkDeviceBench talk(bench);
  ui::CDlgRadioMode dialog(&bench.mainWindow, bench.services(), talk.devices);
  dialog.Create();
  // The station is chosen before the dialog is shown. Station 1 is the one whose second headset is
  // configured but not attached, the case named in the caption.
  dialog.SetRadiostation("1");
  dialog.Show(true);
  QCoreApplication::processEvents();
  addChecked(picture, bench, QStringLiteral("%1: headset 2 configured but not attached").arg(dialog.windowTitle()), dialog);
}

void addIntercomMode(GallerySheet& picture, Bench& bench) {
  TalkDeviceBench talk(bench);
  ui::CDlgInternalMode dialog(&bench.mainWindow, bench.services(), talk.devices);
  // No station has to be chosen for the intercom, so the common steps of addShown are enough.
  addShown(picture, bench, dialog);
}

void addRadiostations(GallerySheet& picture, Bench& bench) {
  TalkDeviceBench talk(bench);
  ui::CDlgRadiostations dialog(&bench.mainWindow, bench.services(), talk.devices, nullptr);
  dialog.Create();
  dialog.Refresh();
  dialog.Show(true);
  QCoreApplication::processEvents();
  addChecked(picture, bench, dialog.windowTitle(), dialog);
  // Index 1 counts from zero and picks the second entry of the box, the reserve station. The
  // handler is then called directly, so the fields follow the new choice whether or not a change
  // made by the program sets it off.
  dialog.StationBox().setCurrentIndex(1);
  dialog.OnSelchangeStation();
  QCoreApplication::processEvents();
  addChecked(picture, bench, QStringLiteral("%1: a reserve station").arg(dialog.windowTitle()), dialog);
}

void addStationSet(GallerySheet& picture, Bench& bench) {
  TalkDeviceBench talk(bench);
  ui::CDlgRadiostationSet dialog(&bench.mainWindow, bench.services());
  dialog.Create();
  // Fills the dialog from the stored stations before it is shown, so the picture is not of an
  // empty form.
  dialog.Fill();
  dialog.Show(true);
  QCoreApplication::processEvents();
  addChecked(picture, bench, dialog.windowTitle(), dialog);
}

void addIntercom(GallerySheet& picture, Bench& bench) {
  TalkDeviceBench talk(bench);
  ui::CDlgInternal dialog(&bench.mainWindow, bench.services(), talk.devices, nullptr);
  dialog.Create();
  dialog.Refresh();
  dialog.Show(true);
  QCoreApplication::processEvents();
  addChecked(picture, bench, dialog.windowTitle(), dialog);
}

/// A level dialog over the sound devices `devices` with the second one's level `level` stored under `key`,
/// that device chosen.
template <typename LevelDialog>
void addLevelDialog(GallerySheet& picture, Bench& bench, const std::vector<std::string>& devices, const char* key,
                    double level) {
  GallerySoundHost host(devices);
  // The level must be in the store before the dialog is built, as nothing here tells the dialog of
  // a later change. The key joins the name of the second device and the direction, so it has to
  // match the list given by the caller.
  bench.store.setReal("SpeechDevicesParameters", key, level);
  LevelDialog dialog(&bench.mainWindow, bench.services(), host);
  dialog.Create();
  dialog.Show(true);
  // Devices are counted from zero, so 1 is the second one; the list must therefore hold at least
  // two. The choice is made through the button's handler after the dialog is shown.
  dialog.OnDeviceButton(1);
  QCoreApplication::processEvents();
  addChecked(picture, bench,
             QStringLiteral("%1: %2 devices, the second chosen").arg(dialog.windowTitle()).arg(devices.size()), dialog);
}

void addOutputLevel(GallerySheet& picture, Bench& bench) {
  // Five devices of three kinds fill the row of buttons. The stored level belongs to "headset #2",
  // the second in the list and so the one chosen.
  addLevelDialog<ui::CDlgVolume>(picture, bench, {"headset #1", "headset #2", "handset #1", "speaker #1", "speaker #2"},
                                 "headset #2 :output", 1.4);
}

void addSounds(GallerySheet& picture, Bench& bench) {
  GallerySoundHost host({"speaker #1"});
  // Stored ahead of the dialog, so that the busy signal, selected for the second picture, has a
  // volume of its own.
  bench.store.setInteger("SoundsParameters", "VolumeBusySoundFile", 70);
  ui::CSoundsOptionsDlg dialog(&bench.mainWindow, bench.services(), host);
  addShown(picture, bench, dialog);
  dialog.SelectSignal(2);
  QCoreApplication::processEvents();
  addChecked(picture, bench, QStringLiteral("%1: the busy signal").arg(dialog.windowTitle()), dialog);
}

void addInputLevel(GallerySheet& picture, Bench& bench) {
  // Here the second device is "handset #1", so the level is stored under that name with ":input",
  // and the caption speaks of 3 devices.
  addLevelDialog<ui::CDlgRecordLevel>(picture, bench, {"headset #1", "handset #1", "microphone #1"}, "handset #1 :input",
                                      0.8);
}

void addVolumeLevel(GallerySheet& picture, Bench& bench) {
  TalkDeviceBench talk(bench);
  // These names are the headset and the speaker that TalkDeviceBench stores for station 1. With
  // other names the station's settings would point at devices the host does not have.
  GallerySoundHost host({"Гарнитура 1", "Динамик"});
  // Only the headset gets a stored level; the speaker is left without one.
  bench.store.setReal("SpeechDevicesParameters", "Гарнитура 1 :output", 1.4);
  ui::CDlgVolumeLevel dialog(&bench.mainWindow, bench.services(), host);
  dialog.Create();
  dialog.SetDevice("1");
  dialog.Show(true);
  QCoreApplication::processEvents();
  addChecked(picture, bench, QStringLiteral("%1: the station \"Река\"").arg(dialog.windowTitle()), dialog);
}

void addPttAssign(GallerySheet& picture, Bench& bench) {
  TalkDeviceBench talk(bench);
  GallerySoundHost host({"headset #1", "handset #1"});
  // The headset has a stored assignment and the handset has none, so the dialog meets both cases.
  bench.store.setString("SpeechDevicesParameters", "headset #1 :ptt", "1,3");
  ui::CDlgPttAssign dialog(&bench.mainWindow, bench.services(), host);
  addShown(picture, bench, dialog);
}

void addPedal(GallerySheet& picture, Bench& bench) {
  TalkDeviceBench talk(bench);
  // Written before the dialog is built, like the stations of TalkDeviceBench, so the dialog finds
  // a pedal setting already stored.
  bench.store.setString("PTT Pedal", "PttPedalConfig", "1");
  ui::CDlgPedalConfig dialog(&bench.mainWindow, bench.services());
  addShown(picture, bench, dialog);
}

using DialogDrawers = std::map<QString, std::function<void(GallerySheet&, Bench&)>>;

// The single table behind both the list of names and the lookup, so a new dialog needs just its
// function and one entry here. It is built on the first call and kept until the program ends,
// which makes the returned reference lasting. The map keeps its names sorted.
const DialogDrawers& dialogDrawers() {
  static const DialogDrawers kDialogs = {
      {QStringLiteral("information"), addInformation},
      {QStringLiteral("incoming-queue"), addIncomingQueue},
      {QStringLiteral("notebook"), addNotebook},
      {QStringLiteral("dialer"), addDialer},
      {QStringLiteral("advanced-options"), addAdvancedOptions},
      {QStringLiteral("button-property"), addButtonProperty},
      {QStringLiteral("page-add"), addPageAdd},
      {QStringLiteral("page-property"), addPageProperty},
      {QStringLiteral("sheet-property"), addSheetProperty},
      {QStringLiteral("sound-channels"), addSoundChannels},
      {QStringLiteral("usb-statistic"), addUsbStatistic},
      {QStringLiteral("radio-mode"), addRadioMode},
      {QStringLiteral("intercom-mode"), addIntercomMode},
      {QStringLiteral("radiostations"), addRadiostations},
      {QStringLiteral("station-set"), addStationSet},
      {QStringLiteral("intercom"), addIntercom},
      {QStringLiteral("output-level"), addOutputLevel},
      {QStringLiteral("sounds"), addSounds},
      {QStringLiteral("input-level"), addInputLevel},
      {QStringLiteral("volume-level"), addVolumeLevel},
      {QStringLiteral("ptt-assign"), addPttAssign},
      {QStringLiteral("pedal"), addPedal},
  };
  return kDialogs;
}

}  // namespace

QString dialogNames() {
  QStringList names;
  // The names come out in the map's order and not in that of the table: "advanced-options" is
  // first although it is entered fifth.
  for (const auto& [name, draw] : dialogDrawers()) names << name;
  return names.join(QStringLiteral(", "));
}

// The result tells only whether the name is known. An unknown name returns false, adds no picture
// and leaves `whole` untouched, so the caller may read `whole` only after true. A dialog with cut
// texts still returns true, with `whole` set to false.
bool addDialogRow(GallerySheet& picture, const QString& name, bool& whole) {
  const auto it = dialogDrawers().find(name);
  if (it == dialogDrawers().end()) return false;
  // A new bench for every dialog keeps the settings stored for one from showing up in the next. It
  // holds a widget, so a QApplication must exist by now.
  Bench bench;
  it->second(picture, bench);
  // Cut texts go to the error output, each with the caption of its picture, so they stay apart
  // from normal output.
  for (const std::string& text : bench.cut) std::fprintf(stderr, "guigallery: cut %s\n", text.c_str());
  whole = bench.cut.empty();
  return true;
}

}  // namespace gallery
