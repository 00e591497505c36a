// tools/guigallery/dialog_gallery.cpp - Renders each page dialog the way the operator meets it, with a
// few rows of sample contents, without a running terminal.
#include "dialog_gallery.h"

#include "foundation/queue.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/clock.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"
#include "ui/dialogs/dlg_dialer.h"
#include "ui/dialogs/dlg_incoming_queue.h"
#include "ui/dialogs/dlg_notebook.h"
#include "ui/dialogs/dlg_status_window.h"
#include "ui/dialogs/owner_drawn_controls.h"

#include <QCoreApplication>
#include <QPushButton>

#include <functional>
#include <map>
#include <memory>

namespace gallery {

const char* const kDialogNames = "information, incoming-queue, notebook, dialer";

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

}  // namespace

bool addDialogRow(GallerySheet& picture, const QString& name) {
  static const std::map<QString, std::function<void(GallerySheet&, Bench&)>> kDialogs = {
      {QStringLiteral("information"), addInformation},
      {QStringLiteral("incoming-queue"), addIncomingQueue},
      {QStringLiteral("notebook"), addNotebook},
      {QStringLiteral("dialer"), addDialer},
  };
  const auto it = kDialogs.find(name);
  if (it == kDialogs.end()) return false;
  Bench bench;
  it->second(picture, bench);
  return true;
}

}  // namespace gallery
