/*
 * Answers text commands from a UNIX socket by working the main window's own widgets. Qt socket
 * notifiers drive it from the event loop: Accept takes a client, Read gathers its bytes in
 * m_pending and hands each complete line to Execute, whose answer goes back on the same socket.
 * Execute looks up the command word and passes the longer commands to helpers, which check their
 * arguments before they touch a dialog. There is one client at a time, and m_listener and m_client
 * are -1 while closed.
 */
#include "app/test_control.h"

#include "foundation/call_records.h"
#include "foundation/config_text.h"
#include "foundation/globals.h"
#include "foundation/message_codes.h"
#include "foundation/record_text.h"
#include "foundation/time_stamp.h"
#include "platform/trace.h"
#include "ui/dialogs/owner_drawn_controls.h"
#include "ui/dialogs/dlg_button_property.h"
#include "ui/dialogs/page_dialogs.h"
#include "ui/panel/operator_page.h"
#include "ui/panel/operator_sheet.h"
#include "ui/panel/call_button.h"
#include "ui/window/keypad_keys.h"
#include "ui/window/label_check.h"
#include "ui/window/main_window.h"
#include "ui/window/status_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSpinBox>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace app {

namespace {

/// A command longer than this is no command of ours; the client is dropped.
constexpr std::size_t kMaxLine = 512;

}  // namespace

TestControl::TestControl(ui::CCorvaneDlg& window, const std::string& path) : m_window(window), m_path(path) {
  sockaddr_un address{};
  // The path needs room for its terminating zero: with the 108 bytes Linux gives sun_path, 107
  // characters fit and 108 are refused. Returning here leaves m_listener at -1, which is how
  // IsListening reports failure.
  if (path.size() >= sizeof address.sun_path) {
    CTRACE(1, "Test control socket path too long: {}", path);
    return;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (m_listener < 0) return;
  // A socket left by an earlier run is replaced; any other file there is kept and the bind fails.
  struct stat old {};
  // lstat does not follow a symbolic link, so a link at this path is no socket here and stays,
  // even if it points to one.
  if (::lstat(path.c_str(), &old) == 0 && S_ISSOCK(old.st_mode)) ::unlink(path.c_str());
  // Only the terminal's own user may press its buttons.
  const mode_t oldMask = ::umask(0077);
  // bind creates the socket file, so the mask must be in force during this call. The mask belongs
  // to the whole process and is therefore put back straight after.
  const bool bound = ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::umask(oldMask);
  if (!bound || ::listen(m_listener, 1) != 0) {
    CTRACE(1, "Test control socket {} not opened: {}", path, std::strerror(errno));
    ::close(m_listener);
    m_listener = -1;
    return;
  }
  m_acceptNotifier = std::make_unique<QSocketNotifier>(m_listener, QSocketNotifier::Read);
  // The lambda may hold `this` because the notifier belongs to this object, which can be neither
  // copied nor moved.
  QObject::connect(m_acceptNotifier.get(), &QSocketNotifier::activated, [this] { Accept(); });
  CTRACE(2, "Test control listening on {}", path);
}

TestControl::~TestControl() {
  CloseClient();
  // A notifier must go before its descriptor is closed, or Qt would go on watching a number that
  // may already stand for another file. The path is removed only when this object listened on it,
  // so a file that made the bind fail is kept.
  m_acceptNotifier.reset();
  if (m_listener >= 0) {
    ::close(m_listener);
    ::unlink(m_path.c_str());
  }
}

void TestControl::Accept() {
  const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  // A failed accept leaves the present client connected.
  if (client < 0) return;
  CloseClient();  // one test talks to the terminal at a time; a new one takes over
  m_client = client;
  m_readNotifier = std::make_unique<QSocketNotifier>(m_client, QSocketNotifier::Read);
  QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, [this] { Read(); });
}

void TestControl::CloseClient() {
  m_readNotifier.reset();
  if (m_client >= 0) ::close(m_client);
  m_client = -1;
  // Half a command from the old client must not run into the first one of the next.
  m_pending.clear();
}

void TestControl::Read() {
  char buffer[256];
  const ssize_t n = ::read(m_client, buffer, sizeof buffer);
  // Zero bytes means the client closed its end. EAGAIN and EINTR are no failure; the notifier
  // calls again when there is data.
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    CloseClient();
    return;
  }
  if (n < 0) return;
  m_pending.append(buffer, static_cast<std::size_t>(n));
  // One read may bring several commands or part of one. After "ready\nstate A" the first is
  // answered and "state A" stays in m_pending until its line end arrives.
  for (std::size_t eol; (eol = m_pending.find('\n')) != std::string::npos;) {
    std::string answer = Execute(m_pending.substr(0, eol)) + "\n";
    m_pending.erase(0, eol + 1);
    // The answers are short and the test waits for each; a client that does not read is dropped.
    if (::send(m_client, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) {
      CloseClient();
      return;
    }
  }
  // Complete lines are gone by now, so the limit measures the unfinished rest: 512 bytes may wait
  // for their line end, 513 drop the client.
  if (m_pending.size() > kMaxLine) CloseClient();
}

std::string TestControl::Execute(const std::string& line) {
  // Only the first blank separates, so captions may contain blanks: "press Room 5" gives the
  // command "press" and the caption "Room 5". Without a blank the whole line is the command and
  // the caption is empty.
  const auto blank = line.find(' ');
  const std::string command = line.substr(0, blank);
  const std::string caption = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  if (command == "ready") return fmt::format("ready {}", foundation::g_StartupComplete.load() != 0 ? 1 : 0);
  if (command == "labels") {
    std::string answer = "labels";
    for (const std::string& cut : ui::CutLabels(m_window)) answer += " | cut " + cut;
    return answer;
  }
  if (command == "popup") {
    // A popup that is no menu, such as the open list of a combo box, also fails the cast and is
    // answered with "popup none".
    const auto* menu = qobject_cast<const QMenu*>(QApplication::activePopupWidget());
    return menu != nullptr ? "popup " + menu->title().toStdString() : std::string("popup none");
  }
  if (command == "window") {
    // This is the area inside the window manager's frame: both the mapped origin and size() leave
    // out the title bar and borders.
    const QRect frame(m_window.mapToGlobal(QPoint(0, 0)), m_window.size());
    return fmt::format("window {} {} {} {}", frame.x(), frame.y(), frame.width(), frame.height());
  }
  if (command == "title") return "title " + m_window.windowTitle().toStdString();
  if (command == "info") {
    const QStringList lines = m_window.InformationWindow().Lines();
    // Counts lines equal to the whole text, with case; a line that merely contains it does not
    // count.
    return fmt::format("info {}", lines.count(QString::fromStdString(caption)));
  }
  if (command == "queue") {
    // The incoming queue dialog's rows, each as its caller's name.
    const ui::CMyListCtrl& list = m_window.Dialogs().IncomingQueue().List();
    std::string answer = fmt::format("queue {}", list.RowCount());
    for (int row = 0; row < list.RowCount(); ++row) answer += " | " + list.ItemText(row, 0).toStdString();
    return answer;
  }
  if (command == "queue-answer" || command == "queue-hangup") {
    // The operator selects the row and presses "Ответ" or "Отбой".
    ui::CDlgIncomingQueue& queue = m_window.Dialogs().IncomingQueue();
    // Rows count from 0. atoi turns a missing number into 0, so the bare command means the first
    // row; with an empty list the check below refuses that too.
    const int row = std::atoi(caption.c_str());
    if (row < 0 || row >= queue.List().RowCount()) return "error no row " + caption;
    queue.List().SelectRow(row);
    (command == "queue-answer" ? queue.AnswerKey() : queue.HangUpKey()).click();
    return "ok";
  }
  if (command == "transfer-timeout") {
    // What the link thread posts when nobody took a transferred call from `caption`.
    foundation::INCOMING_CALL_PROPERTY_MSG record{};
    // Only the address and the time stamp are set; the braces above leave the rest of the record
    // zero.
    foundation::copyText(record.szAddress, caption);
    foundation::GetTimeStamp(&record.stamp);
    m_window.DialogQueue().Post(foundation::INCOMING_TRANSFER_TIMEOUT, sizeof record, &record);
    return "ok";
  }
  if (command == "keypad") {
    // Each character is a click on the keypad key of that caption, as the operator's would be.
    for (const char c : caption) {
      const auto keys = ui::KeypadKeys();
      const auto key = std::find_if(keys.begin(), keys.end(),
                                    [c](const ui::KeypadKey& k) { return k.caption == std::string(1, c); });
      // Keys before the unknown character have been clicked already: "12x" enters 1 and 2 and then
      // reports x.
      if (key == keys.end()) return fmt::format("error no key {}", c);
      m_window.Keypad().KeypadButton(key->id)->click();
    }
    return "ok";
  }
  if (command == "reload") {
    if (m_window.PagePanels().empty()) return "error no panel";
    m_window.PagePanels().begin()->second->RunPageMenuCommand(ui::kReload);
    return "ok";
  }
  if (command == "generator") return RunCallGenerator(caption);
  if (command == "add-button") return AddButton(caption);
  if (command == "button-add") return FillAddButtonDialog(caption);
  if (command == "modal") {
    const QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr ? "modal " + modal->windowTitle().toStdString() : std::string("modal none");
  }
  // From here on the caption names a call button. A command that needs no button has to be handled
  // above this check, or it ends as unknown.
  if (command != "press" && command != "release" && command != "state" && command != "where")
    return "error unknown command";
  ui::CallButton* button = m_window.Button_FindByCaption(caption, nullptr, nullptr);
  if (button == nullptr) return "error no button " + caption;
  if (command == "where") {
    const QPoint at = button->mapToGlobal(QPoint(0, 0));
    return fmt::format("where {} {} {} {}", at.x(), at.y(), button->width(), button->height());
  }
  if (command == "state")
    return fmt::format("state {} blink {} on {}", button->GetState(), button->GetBlinkMode(), button->IsOn() ? 1 : 0);
  CTRACE(3, "Test control: {} {}", command, caption);
  const bool taken = command == "press" ? button->SimulatePress(true) : button->SimulateRelease(true);
  return taken ? "ok" : "error pressed again too soon";
}

std::string TestControl::RunCallGenerator(const std::string& arguments) {
  // The operator fills in the call generator's group of the sound channels dialog and checks or unchecks it.
  int number = 0, duration = 0, pause = 0, consumed = 0;
  // %n stores how many characters were read, but only if the scan gets that far. "2 off" gives 5,
  // the whole length, so it matches; "2 of" leaves 0 and "2 offx" gives 5 of 6, so neither does.
  const bool off = std::sscanf(arguments.c_str(), "%d off%n", &number, &consumed) == 1 && consumed > 0 &&
                   static_cast<std::size_t>(consumed) == arguments.size();
  // Here %n marks where the addresses begin: in "2 30 5 100" the numbers and blanks take 7
  // characters, and the text from position 7 on is "100".
  if (!off && std::sscanf(arguments.c_str(), "%d %d %d %n", &number, &duration, &pause, &consumed) != 3)
    return "error usage: generator N off | generator N DURATION PAUSE ADDRESSES";
  if (number < 1 || number > ui::SoundChannelGenerators::kCallGenerators) return "error no generator " + arguments;
  ui::CDlgSoundChannelProperty& dialog = m_window.Dialogs().SoundChannels();
  const int index = number - 1;
  if (!off) {
    dialog.GeneratorAddress(index).setEditText(QString::fromStdString(arguments.substr(static_cast<std::size_t>(consumed))));
    dialog.GeneratorDuration(index).setValue(duration);
    dialog.GeneratorPause(index).setValue(pause);
  }
  // A click toggles the box, so it is made only when the box differs from the wish. A generator
  // already checked stays checked and just has its fields changed.
  if (dialog.GeneratorCheck(index).isChecked() == off) dialog.GeneratorCheck(index).click();
  CTRACE(3, "Test control: generator {}", arguments);
  return "ok";
}

std::string TestControl::AddButton(const std::string& arguments) {
  int x = 0, y = 0;
  if (std::sscanf(arguments.c_str(), "%d %d", &x, &y) != 2) return "error usage: add-button X Y";
  const auto& panels = m_window.PagePanels();
  if (panels.empty()) return "error no panel";
  // The cast gives null both when no page is open and when the open one is of another kind.
  auto* page = dynamic_cast<ui::OperatorPage*>(panels.begin()->second->currentPage());
  if (page == nullptr) return "error no page";
  // The menu's choice posts the request; the dialog opens once the dispatch thread has passed it on.
  page->RunMenuCommand(ui::kAddButton, QPoint(x, y));
  CTRACE(3, "Test control: add-button {}", arguments);
  return "ok";
}

std::string TestControl::FillAddButtonDialog(const std::string& arguments) {
  const std::vector<std::string> fields = foundation::config_text::SplitKeepEmpty(arguments, '|');
  // Empty fields count, so all four bars are needed even without devices: "Desk|200|0||" has five
  // fields, the last two empty.
  if (fields.size() != 5) return "error usage: button-add CAPTION|ADDRESS|TYPE|RECEIVE|TRANSMIT";
  ui::CDlgButtonProperty& dialog = m_window.Dialogs().ButtonProperty();
  // add-button answers before its dialog is open, so a test may get this error at first and has to
  // ask again.
  if (!dialog.IsAdding() || !dialog.isVisible()) return "error no add-button dialog";
  // An empty name leaves the list's choice as it is and succeeds. For an unknown name findText
  // gives -1, which clears the choice and reports failure.
  const auto choose = [](QComboBox& list, const std::string& device) {
    if (device.empty()) return true;
    const int index = list.findText(QString::fromStdString(device));
    list.setCurrentIndex(index);
    return index >= 0;
  };
  dialog.CaptionEdit().setText(QString::fromStdString(fields[0]));
  dialog.AddressEdit().setText(QString::fromStdString(fields[1]));
  dialog.SetTypeIndex(std::atoi(fields[2].c_str()));
  // An unknown device stops before the button is pressed; the dialog stays open with the fields
  // set so far.
  if (!choose(dialog.ReceiveList(), fields[3])) return "error no device " + fields[3];
  if (!choose(dialog.TransmitList(), fields[4])) return "error no device " + fields[4];
  CTRACE(3, "Test control: button-add {}", arguments);
  dialog.ActionButton().click();
  return "ok";
}

std::unique_ptr<TestControl> MakeTestControl(ui::CCorvaneDlg& window) {
  const char* path = std::getenv("CORVANE_TEST_SOCKET");
  if (path == nullptr || *path == '\0') return nullptr;
  auto control = std::make_unique<TestControl>(window, path);
  // A control that could not listen is destroyed here, so the caller gets either a working socket
  // or null.
  return control->IsListening() ? std::move(control) : nullptr;
}

}  // namespace app
