// app/test_control.h - The terminal's control socket for system tests: a test presses and releases call
// buttons by their captions and reads how a button shows its call, exactly as an operator's clicks would
// press them (the press goes through the dispatch thread like any other).
//
// It exists only when the environment names its socket ($CORVANE_TEST_SOCKET): a UNIX stream socket that
// only the terminal's own user may open. One command a line, one answer a line:
//   press CAPTION | release CAPTION   -> "ok", or "error ..." (a press within the button's debounce time
//                                        of the one before is dropped, as a click would be)
//   state CAPTION                     -> "state S blink B on 0|1"
//   ready                             -> "ready 1" once the start-up has finished, else "ready 0"
//   where CAPTION                     -> "where X Y W H": the button on the screen
//   window                            -> "window X Y W H": the main window on the screen
//   title                             -> "title TEXT": the main window's title
//   popup                             -> "popup TITLE" of the menu open now, or "popup none"
//   labels                            -> "labels", followed by " | cut KIND: TEXT" for each text that
//                                        does not fit where it is drawn
//   info LINE                         -> "info N": how many lines of the information window read LINE
//   transfer-timeout ADDRESS          -> "ok": the window is told, as by the link thread, that nobody took
//                                        a transferred call from ADDRESS
//   keypad KEYS                       -> "ok": each character clicked on the window's keypad key of that
//                                        caption ("error no key C" for a character without one)
//   generator N DURATION PAUSE TEXT   -> "ok": call generator N (1-3) of the sound channels dialog is given
//                                        the addresses, call time and pause (seconds) and checked
//   generator N off                   -> "ok": the generator is unchecked
//   add-button X Y                    -> "ok": "Добавить кнопку" chosen from the menu of the first panel's
//                                        open page, right-clicked at the page's point X Y
//   reload                            -> "ok": "Обновить" chosen from the first panel's page menu
//   modal                             -> "modal TITLE" of the dialog that waits for the operator, or
//                                        "modal none"
//   button-add CAPTION|ADDRESS|TYPE|RECEIVE|TRANSMIT
//                                     -> "ok": the open add-button dialog filled in (TYPE the index of
//                                        "Без фиксации", "С фиксацией", "Выключена"; the devices chosen
//                                        from its lists, empty leaves none) and "Добавить" pressed
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

class QSocketNotifier;

namespace ui {
class CCorvaneDlg;
}

namespace app {

class TestControl {
public:
  /// Listens on `path` (an old socket there is replaced, any other file kept); IsListening() tells whether it could.
  TestControl(ui::CCorvaneDlg& window, const std::string& path);
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  bool IsListening() const { return m_listener >= 0; }
  /// The answer to one command line.
  std::string Execute(const std::string& line);

private:
  void Accept();
  void Read();
  void CloseClient();
  std::string RunCallGenerator(const std::string& arguments);
  std::string AddButton(const std::string& arguments);
  std::string FillAddButtonDialog(const std::string& arguments);

  ui::CCorvaneDlg& m_window;
  std::string m_path;
  int m_listener = -1;
  int m_client = -1;
  std::string m_pending;
  std::unique_ptr<QSocketNotifier> m_acceptNotifier;
  std::unique_ptr<QSocketNotifier> m_readNotifier;
};

/// The control socket the environment asks for; none when $CORVANE_TEST_SOCKET is unset or empty.
std::unique_ptr<TestControl> MakeTestControl(ui::CCorvaneDlg& window);

}  // namespace app
