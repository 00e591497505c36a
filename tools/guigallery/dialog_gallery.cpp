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
#include "ui/dialogs/dlg_notebook.h"
#include "ui/dialogs/dlg_page_add.h"
#include "ui/dialogs/dlg_page_property.h"
#include "ui/dialogs/dlg_sheet_property.h"
#include "ui/dialogs/dlg_sounds_options.h"
#include "ui/dialogs/dlg_status_window.h"
#include "ui/dialogs/dlg_volume.h"
#include "ui/dialogs/owner_drawn_controls.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <map>
#include <memory>

namespace gallery {

const char* const kDialogNames =
    "information, incoming-queue, notebook, dialer, advanced-options, button-property, page-add, page-property, "
    "sheet-property, output-level, sounds";

namespace {

struct Bench {
  Bench() { mainWindow.setGeometry(0, 0, 800, 600); }
  ui::DialogServices services() { return ui::DialogServices{store, timers, linkQueue, {}}; }

  platform::ManualClock clock;
  platform::TimerService timers{clock};
  platform::ConfigStore store;
  foundation::Queue linkQueue;
  QWidget mainWindow;
};

foundation::INCOMING_CALL_PROPERTY_MSG sampleCall(const char* token, const char* address, const char* number) {
  foundation::INCOMING_CALL_PROPERTY_MSG call{};
  foundation::copyText(call.szToken, token);
  foundation::copyText(call.szAddress, address);
  foundation::copyText(call.szRemoteNumber, number);
  foundation::GetTimeStamp(&call.stamp);
  return call;
}

/// Shows the dialog, lets its layout settle and adds its picture.
void addShown(GallerySheet& picture, ui::CDlgBase& dialog) {
  dialog.Create();
  dialog.Show(true);
  QCoreApplication::processEvents();
  picture.addRow(dialog.windowTitle(), dialog);
}

void addInformation(GallerySheet& picture, Bench& bench) {
  ui::CDlgStatusWindow dialog(&bench.mainWindow, bench.services());
  dialog.List().Print("12:00:01.25\nСоединение установлено\nАбонент: Пульт 2\n", false);
  dialog.List().Print("12:00:09.80\nРазъединение соединения\nПричина: исходящее разъединение\n", false);
  addShown(picture, dialog);
}

void addIncomingQueue(GallerySheet& picture, Bench& bench) {
  bench.store.setString("EndPointParameters", "DefaultCityGateway", "10.0.0.1");
  bench.store.setString("EndPointParameters", "DefaultAtcGateway", "10.0.0.2");
  ui::CDlgIncomingQueue dialog(&bench.mainWindow, bench.services());
  addShown(picture, dialog);
  dialog.AddCall(sampleCall("t1", "5551234@10.0.0.1", "5551234"));
  dialog.AddCall(sampleCall("t2", "301@10.0.0.2", "301"));
  dialog.AddCall(sampleCall("t3", "", ""));
  dialog.List().SelectRow(1);
  QCoreApplication::processEvents();
  picture.addRow(dialog.windowTitle(), dialog);
}

void addNotebook(GallerySheet& picture, Bench& bench) {
  bench.store.setString("Phonebook", "101", "Дежурный по станции");
  bench.store.setString("Phonebook", "+74951234567", "Диспетчерская, резерв");
  bench.store.setString("Phonebook", "205", "");
  ui::CDlgNotebook dialog(&bench.mainWindow, bench.services(), {});
  addShown(picture, dialog);
  dialog.List().SelectRow(0);
  QCoreApplication::processEvents();
  picture.addRow(QStringLiteral("%1, first row selected").arg(dialog.windowTitle()), dialog);
}

void addDialer(GallerySheet& picture, Bench& bench) {
  bench.store.setString("EndPointParameters", "DefaultCityGatewayName", "Город");
  bench.store.setString("EndPointParameters", "DefaultAtcGatewayName", "АТС");
  ui::CDlgDialer dialog(&bench.mainWindow, bench.services(), {});
  dialog.Create();
  dialog.Show(true);
  for (const int key : {1007, 1008, 1009, 1006, 1011, 1012}) dialog.Key(key)->click();
  QCoreApplication::processEvents();
  picture.addRow(QStringLiteral("%1: \"45\" typed after \"123\" was called").arg(dialog.windowTitle()), dialog);
  dialog.Show(false);
  dialog.ToggleFrequencyMode("1");
  for (const int key : {1007, 1011, 1024, 1023, 1008}) dialog.Key(key)->click();
  QCoreApplication::processEvents();
  picture.addRow(dialog.windowTitle(), dialog);
}

/// Starts nothing: the gallery only draws the buttons.
class NoPrograms final : public platform::ProgramStarter {
public:
  bool Start(const std::vector<std::string>&) override { return false; }
};

void addAdvancedOptions(GallerySheet& picture, Bench& bench) {
  NoPrograms programs;
  ui::CDlgAdvancedOptions dialog(&bench.mainWindow, bench.services(), programs);
  addShown(picture, dialog);
  dialog.EnableButtons(false);
  QCoreApplication::processEvents();
  picture.addRow(QStringLiteral("%1 without the configuration right").arg(dialog.windowTitle()), dialog);
}

void addButtonProperty(GallerySheet& picture, Bench& bench) {
  ui::ButtonPropertyLinks links;
  links.soundDevices = [](int) { return std::vector<std::string>{"headset #1", "headset #2"}; };
  links.hostAddress = [] { return std::string("10.0.0.5"); };
  ui::CDlgButtonProperty dialog(&bench.mainWindow, links);
  dialog.EnableEditing();
  dialog.setWindowTitle(QStringLiteral("Изменение свойств кнопки..."));
  dialog.CaptionEdit().setText(QStringLiteral("Пульт 2"));
  dialog.AddressEdit().setText(QStringLiteral("10.0.0.2"));
  dialog.SetFunction(0);
  dialog.SetTypeIndex(1);
  dialog.show();
  QCoreApplication::processEvents();
  picture.addRow(dialog.windowTitle(), dialog);
}

void addPageAdd(GallerySheet& picture, Bench&) {
  ui::QtUiPrompts prompts;
  ui::CDlgPageAdd dialog(nullptr, prompts);
  dialog.NameEdit().setText(QStringLiteral("Связь"));
  dialog.show();
  QCoreApplication::processEvents();
  picture.addRow(dialog.windowTitle(), dialog);
}

void addPageProperty(GallerySheet& picture, Bench&) {
  ui::QtUiPrompts prompts;
  ui::CDlgPageProperty dialog(nullptr, prompts, ui::PageProperties{QStringLiteral("Пульты"), 1, 3});
  dialog.OnChange();
  dialog.show();
  QCoreApplication::processEvents();
  picture.addRow(QStringLiteral("%1 after \"Изменить\"").arg(dialog.windowTitle()), dialog);
}

void addSheetProperty(GallerySheet& picture, Bench&) {
  ui::CDlgSheetProperty dialog(nullptr, ui::PanelProperties{{0, 0, 264, 476}, 1, true, 0, 30});
  dialog.show();
  QCoreApplication::processEvents();
  picture.addRow(dialog.windowTitle(), dialog);
}

void addOutputLevel(GallerySheet& picture, Bench& bench) {
  GallerySoundHost host({"headset #1", "headset #2", "handset #1", "speaker #1", "speaker #2"});
  bench.store.setReal("SpeechDevicesParameters", "headset #2 :output", 1.4);
  ui::CDlgVolume dialog(&bench.mainWindow, bench.services(), host);
  dialog.Create();
  dialog.Show(true);
  dialog.OnDeviceButton(1);
  QCoreApplication::processEvents();
  picture.addRow(QStringLiteral("%1: five devices, the second chosen").arg(dialog.windowTitle()), dialog);
}

void addSounds(GallerySheet& picture, Bench& bench) {
  GallerySoundHost host({"speaker #1"});
  bench.store.setInteger("SoundsParameters", "VolumeBusySoundFile", 70);
  ui::CSoundsOptionsDlg dialog(&bench.mainWindow, bench.services(), host);
  addShown(picture, dialog);
  dialog.SelectSignal(2);
  QCoreApplication::processEvents();
  picture.addRow(QStringLiteral("%1: the busy signal").arg(dialog.windowTitle()), dialog);
}

}  // namespace

bool addDialogRow(GallerySheet& picture, const QString& name) {
  static const std::map<QString, std::function<void(GallerySheet&, Bench&)>> kDialogs = {
      {QStringLiteral("information"), addInformation},
      {QStringLiteral("incoming-queue"), addIncomingQueue},
      {QStringLiteral("notebook"), addNotebook},
      {QStringLiteral("dialer"), addDialer},
      {QStringLiteral("advanced-options"), addAdvancedOptions},
      {QStringLiteral("button-property"), addButtonProperty},
      {QStringLiteral("page-add"), addPageAdd},
      {QStringLiteral("page-property"), addPageProperty},
      {QStringLiteral("sheet-property"), addSheetProperty},
      {QStringLiteral("output-level"), addOutputLevel},
      {QStringLiteral("sounds"), addSounds},
  };
  const auto it = kDialogs.find(name);
  if (it == kDialogs.end()) return false;
  Bench bench;
  it->second(picture, bench);
  return true;
}

}  // namespace gallery
