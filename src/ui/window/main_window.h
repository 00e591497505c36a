// ui/window/main_window.h - CCorvaneDlg, the terminal's main window. It is given the workers and their queues
// (TerminalWorkers), starts them in order, builds the operator panels from the store and afterwards shows
// what the workers report through its own queue.
//
// User-interface thread only, except the MainWindowPort members, which the link thread calls: they answer
// from a copy of the buttons (ButtonIndex) and hand presses to the user-interface thread.
#pragma once

#include "call/button_reference_source.h"
#include "engine/ports/main_window_port.h"
#include "platform/config_store.h"
#include "platform/timer_service.h"
#include "ui/dialogs/button_property_dialog.h"
#include "ui/panel/blink_clock.h"
#include "ui/panel/nested_loops.h"
#include "ui/panel/panel_context.h"
#include "ui/panel/panel_services.h"
#include "ui/panel/ui_prompts.h"
#include "ui/window/button_error_list.h"
#include "ui/window/button_index.h"
#include "ui/window/button_references.h"
#include "ui/window/carrier_detector.h"
#include "ui/window/device_states.h"
#include "ui/window/main_window_environment.h"
#include "ui/window/main_window_handlers.h"
#include "ui/window/panel_property.h"
#include "ui/window/panel_rebuilds.h"
#include "ui/window/station_queries.h"
#include "ui/window/terminal_workers.h"
#include "ui/window/window_dialers.h"
#include "ui/window/window_keypad.h"
#include "ui/window/window_web_service.h"

#include <QPoint>
#include <QWidget>

class QPushButton;

#include <array>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace call {
class CMyEndPoint;
}

namespace ui {

class CallButton;
class CDlgStatusWindow;
class CPropSheet;
class OperatorPage;
class OperatorSheet;
class PageDialogs;
class PanelDialogs;
class WindowTalkDevices;
class SoundDialogLink;
class StatusWindow;
class WindowWakeTarget;
struct DialogServices;
struct SoundChannelLinks;
struct TalkDeviceWindow;

class CCorvaneDlg final : public QWidget, public engine::MainWindowPort, public call::ButtonReferenceSource {
public:
  /// `workers` are built before the window and outlive it; the window starts and stops them.
  CCorvaneDlg(MainWindowEnvironment environment, TerminalWorkers& workers);
  /// Stops the workers in the reverse order of their start (an orderly stop on a signal; closing the
  /// window ends the process without it).
  ~CCorvaneDlg() override;
  /// The workers' stop on its own, for an owner that must stop the USB device monitor after the threads
  /// that use it and before the queues go; the destructor then finds them stopped.
  void StopWorkers();

  /// The start-up sequence; true when every step ran, false when it stopped early (the window goes on
  /// running without panels).
  bool OnInitDialog();

  // Panels.
  /// Destroys the panels and builds them from the stored list (writing the three default panels on a
  /// first start); true when the default set was written or a listed panel was created.
  bool LoadPagePanels(std::vector<std::string>& talkDevices);
  /// Rebuilds the panels on request; the talk devices of their buttons join the talk-device list.
  void ReloadPagePanels();
  /// A reload of the panels or the whole set-up, held back while a panel's menu or dialog is open.
  void RequestPanelRebuild(PanelRebuilds::Kind kind) { m_rebuilds.Request(kind); }
  const NestedLoops& OpenLoops() const { return m_nestedLoops; }
  bool CreatePagePanel(const PANEL_PROPERTY& p, std::vector<std::string>& talkDevices);
  OperatorSheet* FindPanelByName(const QString& title) const;
  void TogglePanels();
  void DisablePanels();
  void EnablePanels();
  const std::map<std::uint32_t, OperatorSheet*>& PagePanels() const { return m_PagePanels; }

  // Lookups over every panel in creation order; the first panel that has the button ends the walk.
  CallButton* Button_FindById(std::uint32_t id, OperatorSheet** panel, OperatorPage** page) const;
  CallButton* Button_FindByCaption(const std::string& caption, OperatorSheet** panel, OperatorPage** page) const;
  CallButton* Button_FindByAddress(const std::string& address, OperatorSheet** panel, OperatorPage** page) const;
  std::vector<CallButton*> Button_GetListByFunction(std::uint32_t function) const;

  // What the event hub asks of the panels.
  void Button_MoveBegin(std::uint32_t id);
  void Button_Move(std::uint32_t id);
  void Button_MoveEnd(std::uint32_t id);
  bool Button_LoadProperties(std::uint32_t id);
  void Button_ShowProperties();
  void Button_Delete(std::uint32_t id);
  void Button_ChangeProperties(const foundation::BUTTON_PROPERTY_MSG& record);
  void Page_AddButton(const foundation::ADD_BUTTON_REQUEST& request);
  void Page_Delete(std::uint32_t pageId);
  void Page_Add(std::uint32_t panelId);
  void Button_SetBlinkMode(std::uint32_t id, std::uint32_t mode);
  void Page_SetTabBlink(std::uint32_t pageId, int mode);
  void Page_SetTabState(std::uint32_t pageId, int state);

  /// The event hub: drains the window's queue, handling each record on this thread.
  void ProcessQueuedMessages();
  /// Appends the text as it stands to the information window.
  void PrintInfoMessage(const std::string& text);
  /// The list of the information window.
  StatusWindow& InformationWindow();
  CDlgStatusWindow& InformationDialog() { return *m_StatusWindow; }
  /// Creates the information window's controls and places it; true whatever the creation gives.
  bool CreateStatusWindow();
  void ToggleStatusWindow();

  // The page dialogs, created once by the start-up.
  PageDialogs& Dialogs() { return *m_dialogs; }
  /// The page and button editor for the first panel, opened anew; null while there is no panel.
  CPropSheet* OpenPanelEditor();
  CPropSheet* PanelEditor() const { return m_panelEditor.get(); }
  /// The link thread's heartbeat: the title is rewritten and the window's time answered.
  void Link_Heartbeat();

  WindowKeypad& Keypad() { return *m_keypad; }
  WindowDialers& Dialers() { return m_dialers; }

  /// The command column; ids as in kCommandIds. Every command first sounds the key click.
  static constexpr std::array<int, 10> kCommandIds = {1001, 1020, 1022, 1021, 1004, 1019, 1027, 1029, 1030, 1204};
  void InitCommonPanel();
  void OnCommand(int id);
  QPushButton* CommandButton(int id) const;
  /// The link thread reports that a second headset came (true) or went (false).
  void OnAdditionalHeadset(bool on);
  /// Hands the talk to the additional headset or takes it back, as `m_bAdditionalHeadset` says; false,
  /// with a second click, when the link thread refused.
  bool UpdateTalkDeviceSwitch();
  bool IsAdditionalHeadsetOn() const { return m_bAdditionalHeadset; }

  /// Builds and publishes every page of the web service, applies the settings the pages carry, and arms
  /// the listener's start (5 s) and the device-page refresh (2 s). Always true.
  bool InitialiseWebService();
  WindowWebService& Web() { return *m_web; }
  /// The window's timers on the environment's clock (tests settle them after moving a manual clock).
  platform::TimerService& Timers() { return m_timers; }

  /// The handlers of the records the window hands on; null: the page dialogs'.
  void SetHandlers(MainWindowHandlers* handlers);
  MainWindowHandlers& Handlers() { return *m_handlers; }

  WindowTrace& Tracing() { return m_workers.Trace(); }

  // Outgoing, established and released calls.
  void Connection_Outgoing(const foundation::USER_REQUEST_MSG& request);
  void Connection_Established(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& r);
  /// Shows an established call on the button of `address` (none: a call without its record).
  void Button_ConnectionEstablished(const std::string& address, const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG* r);
  /// A call of this terminal's conference room has come through: its party joined the room (text by the
  /// answering side), this terminal joined another's room, or a member was added (its button then blinks).
  void Conference_MemberJoined(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& r);
  void Conference_Joined(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& r);
  void Conference_MemberAdded(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& r);
  void Connection_ConferenceCreated(const foundation::CONNECTION_ESTABLISHED_PROPERTY_MSG& r);
  /// An offered call is taken: out of the incoming queue, and without a button out of the waiting list.
  void Button_IncomingAnswered(const std::string& token, const std::string& address);
  void Connection_Released(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& c);
  /// A transferred call nobody took: its party is written again and called back through its button.
  void Connection_TransferTimeout(const foundation::INCOMING_CALL_PROPERTY_MSG& r);

  // Carrier detection: the table of the radio channels' last carrier reports, scanned every 10 ms.
  /// The hold time of a carrier in milliseconds; 0: carrier detection is off.
  int CarrierDetectTime() const;
  /// A carrier report refreshes the channel's entry; the scan takes the hold time of this moment.
  bool CarrierDetect_Touch(const std::string& address);
  bool CarrierDetect_Contains(const std::string& address) const { return m_carrier.Contains(address); }
  void OnCarrierLost(const foundation::INTERFACE_CHANNEL_MSG& r);
  void OnRemoteCarrierLost(const std::string& address);
  void OnSquelchOn(const foundation::RADIO_RECEIVE_MSG& r);

  // Button lists over every panel in creation order.
  std::vector<CallButton*> Button_GetListByDevice(const std::string& device) const;
  std::vector<CallButton*> Button_GetListByStationDevice(const std::string& device) const;
  /// The control, receive and transmit channel buttons of a station; the three forms after it keep one kind.
  std::vector<CallButton*> Button_GetListOfRadiostation(const std::string& station) const;
  std::vector<CallButton*> Button_GetListByRadiostation(const std::string& station) const;
  std::vector<CallButton*> Button_GetListByRadiostationTransmitter(const std::string& station) const;
  std::vector<CallButton*> Button_GetListByRadiostationControl(const std::string& station) const;
  std::vector<CallButton*> Button_GetListByExternalLine(const std::string& line) const;
  /// The line's buttons and then the button whose address is the line itself, when there is one.
  std::vector<CallButton*> Button_GetListByExternalLineEx(const std::string& line) const;
  /// The H.323 endpoint of the link thread; null without one.
  call::CMyEndPoint* GetEndPoint() const { return m_workers.EndPoint(); }

  // Channels of this terminal's control devices and other terminals: their buttons follow what the link
  // and notify threads report about them.
  void Button_ExternalChannelBusy(const foundation::INTERFACE_CHANNEL_MSG& r);
  void Button_ExternalChannelFree(const foundation::INTERFACE_CHANNEL_MSG& r);
  void OnHostLost(const foundation::HOST_STATE_MSG& r);
  void OnHostStateUpdate(const foundation::HOST_STATE_MSG& r);
  void OnTerminalBusy(const foundation::HOST_STATE_MSG& r);
  void OnTerminalFree(const foundation::HOST_STATE_MSG& r);
  void OnHostBusy(const foundation::HOST_STATE_MSG& r);
  void OnHostFree(const foundation::HOST_STATE_MSG& r);

  // Held and retrieved calls and a hold that failed.
  void OnConnectionHeld(const foundation::HOLD_STATE_PROPERTY_MSG& r);
  void OnConferenceHeld(const foundation::HOLD_STATE_PROPERTY_MSG& r);
  void OnConnectionRetrieved(const foundation::HOLD_STATE_PROPERTY_MSG& r);
  void OnConferenceRetrieved(const foundation::HOLD_STATE_PROPERTY_MSG& r);
  void OnHoldFailed(const foundation::HOLD_STATE_PROPERTY_MSG& r);
  void OnConnectionRemoteHeld(const foundation::HOLD_STATE_PROPERTY_MSG& r);
  void OnConnectionRemoteHeld2(const foundation::HOLD_STATE_PROPERTY_MSG& r);
  void OnConnectionRemoteRetrieved(const foundation::HOLD_STATE_PROPERTY_MSG& r);
  void Button_HoldFailed(std::uint32_t id);
  ButtonErrorList& ErrorButtons() { return m_errorButtons; }

  // The command keys at rest and the cancel key.
  void RefreshReleaseKeys();
  void RefreshCommonAnswerKeys();
  void OnCancelKey();

  // Buttons whose USB devices come and go.
  void OnUsbDeviceGone(const std::string& device);
  void OnUsbDeviceAlive(const std::string& device);
  void Button_Alive(const std::string& device);
  void Button_LoadConnectedState(const std::string& device);

  // Incoming and cleared calls.
  void Connection_Incoming(const foundation::INCOMING_CALL_PROPERTY_MSG& r);
  void Connection_LineIncoming(const foundation::INCOMING_CALL_PROPERTY_MSG& r);
  void Connection_IncomingAlert(const foundation::INCOMING_CALL_PROPERTY_MSG& r);
  void Connection_IncomingQueued(const foundation::INCOMING_CALL_PROPERTY_MSG& r);
  void Connection_Cleared(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& c);
  void Button_ConnectionCleared(const std::string& token, const std::string& address);
  void Button_Release(std::uint32_t id, const std::string& address);
  void Connection_ButtonRelease(const foundation::CONNECTION_CLEARED_PROPERTY_MSG& c);
  /// The caller's number from the number plan, else GatewayPartyLabel, else the address.
  std::string CallerLabel(const std::string& address) const;
  /// A user at a host as the user and, in square brackets, the configured name of a default gateway or
  /// the host itself; the address as it stands when it has no "@".
  std::string GatewayPartyLabel(const std::string& address) const;
  const std::vector<std::string>& NoButtonCallers() const { return m_NoButtonCallers; }
  std::vector<std::string>& NoButtonConnections() { return m_NoButtonConnections; }
  void SetButtonPropertyDialog(ButtonPropertyDialog* dialog) { m_pButtonPropertyDlg = dialog; }

  // Radio stations and external lines on the panel.
  /// A station's state report: `state` and `second` both 0 mean the station works; its pair's health
  /// decides how its control buttons and the pair's show a fault.
  void Button_RadiostationStateChanged(const std::string& station, int state, int second);
  /// The station's control device reports its common words 8 and 10 and the station's own line good.
  bool Radiostation_LinesGood(const std::string& station) const;
  /// Presses the switched-on receive channels of the station, and 100 ms later its transmit channels.
  void Button_RestoreRadiostationChannels(const std::string& station);
  void OnRadiostationDownOnHost(const std::string& station);
  void OnRadiostationUpOnHost(const std::string& station);
  void Button_RepaintRadiostation(const std::string& station);
  void OnRadiostationRequestResult(const foundation::RADIOSTATION_REQUEST_MSG& r);
  /// `withLineButton`: over Button_GetListByExternalLineEx, the line's own button included.
  void OnExternalLineBusyOnHost(const std::string& line, bool withLineButton);
  void Button_FreeExternalLine(const std::string& line, bool withLineButton);
  void Button_LineStateChanged(const foundation::NAME_STATE_MSG& r);
  /// Stores the button's section after a resize or a font or colour change; false when there is no such
  /// button on a page.
  bool SaveButtonById(std::uint32_t id);
  /// The tab of the button's page goes back to steady and ready unless a call shows on the page.
  void Button_ResetPageTab(std::uint32_t id);

  // Push-to-talk, function indicators, radio groups and the selected station.
  /// `list`: station ids, button addresses or "GGS", each closed by ";".
  void OnPttChanged(const std::string& list, bool pressed);
  void OnPttPedal(const foundation::USER_REQUEST_MSG& request, bool down);
  void OnPttPedalStations(bool on);
  void OnFunctionIndicator(std::uint32_t function, bool on);
  void OnListeningMixerState(std::uint32_t id);
  /// `list`: the radio group's address, then its station ids, each closed by ";".
  void OnRadioGroupReceive(const std::string& list, bool on);
  void OnRadioGroupTransmit(const std::string& list, bool on);
  void OnRadioGroupReceivePress(const std::string& list, bool on);
  void OnRadioGroupTransmitPress(const std::string& list, bool on);
  void Button_SelectRadiostation(const std::string& group, const std::string& station);
  void OnAutoRedial(const std::string& address, bool on);
  void Button_SwitchOn(const foundation::USER_REQUEST_MSG& request);

  // Workers, for the handlers.
  engine::CLinkThread* LinkThread() const { return m_workers.LinkThread(); }
  notify::CNotifyThread* NotifyThread() const { return m_workers.NotifyThread(); }
  usb::CUsbDeviceMonitor* UsbDeviceMonitor() const { return m_workers.UsbDeviceMonitor(); }
  /// What the USB devices report; null while there is no monitor and no test's stand-in.
  const DeviceStates* Devices() const;
  foundation::Queue& LinkQueue() { return m_workers.LinkQueue(); }
  foundation::Queue& DispatchQueue() { return m_workers.DispatchQueue(); }
  platform::ConfigStore& Store() { return m_env.store; }
  PanelContext& Context() { return m_context; }
  bool IsStartingUp() const { return m_bStartingUp; }
  const ButtonIndex& Index() const { return m_index; }

  // The link thread's side (any thread).
  foundation::Queue& DialogQueue() override { return m_workers.DialogQueue(); }
  std::uint32_t Button_FindByAddress(const std::string& address) override;
  std::uint32_t Button_FindByCaption(const std::string& caption) override;
  bool Button_GetProperty(std::uint32_t buttonId, foundation::BUTTON_PROPERTY_MSG& out) override;
  int Button_GetType(std::uint32_t buttonId) override;
  bool Button_GetAutoAnswer(std::uint32_t buttonId) override;
  void Button_SimulatePress(std::uint32_t buttonId, int pressMode) override;
  void Button_RefreshRequest(foundation::USER_REQUEST_MSG& request) override;
  bool Button_IsRadiostationActive(const std::string& station) override;
  bool Button_IsRadiostationSelected(const std::string& station) override;
  std::string Button_GetSelectedRadiostation(const std::string& radioGroup) override;
  std::string GetDialString() override;
  std::vector<std::string> GetTalkDeviceList() override;
  void SetLineConnectionButtonReference(engine::ConnectionPort& connection, const std::string& lineAddress) override;

  // The call layer's side (its own threads).
  /// The request of the button for `address`; without one, a request for the address (split into number
  /// and gateway at "@") on the link thread's current devices, else the endpoint's default devices.
  foundation::USER_REQUEST_MSG ConnectionButtonRequest(const std::string& address);
  void SetConnectionButtonReference(call::CMyConnection& connection, const std::string& address) override;

  /// Refreshes the copy of the buttons that other threads read; after every change to the panels.
  void RefreshButtonIndex();

protected:
  void closeEvent(QCloseEvent* event) override;
  /// Without the right to configure, a move of the window is undone and a minimised or maximised
  /// window is brought back to normal.
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void readRights();
  void placeWindow();
  void applyFrameRights();
  DialogServices dialogServices();
  SoundChannelLinks soundChannelLinks();
  /// What the page dialogs' talk-device handlers change on this window.
  TalkDeviceWindow talkDeviceWindow();
  /// At a dialog's time-out: what plays on the endpoint's default sound device stops.
  void stopDefaultPlaying();
  void createCommandColumn();
  void destroyPanels();
  /// Asks the notify thread to report the current state of every button's terminal.
  void announceButtonHosts();
  /// The buttons of `station` on its control device whose channel is one of `channels`.
  std::vector<CallButton*> stationButtons(const std::string& station, std::initializer_list<int> channels) const;
  /// The first panel (in creation order) for which `find` gives a button.
  template <class Find>
  CallButton* walkPanels(Find find, OperatorSheet** panel, OperatorPage** page) const;
  OperatorSheet* panelOfPage(std::uint32_t pageId, OperatorPage** page) const;
  void createWebService();
  void setTopMost(bool topMost);

  MainWindowEnvironment m_env;
  TerminalWorkers& m_workers;  // borrowed: built before the window, outlives it
  StationPanelServices m_services;
  QtUiPrompts m_qtPrompts;
  NestedLoops m_nestedLoops;
  CountingPrompts m_countingPrompts;  // the environment's prompts or Qt's, counted as loops
  UiPrompts* m_prompts;
  BlinkClock m_blink;
  PanelContext m_context;
  MainWindowHandlers* m_handlers = nullptr;
  platform::TimerService m_timers;

  bool m_bAdditionalHeadset = false;
  bool m_bStartingUp = false;
  std::map<int, QPushButton*> m_commandButtons;
  ButtonPropertyDialog* m_pButtonPropertyDlg = nullptr;

  CarrierDetector m_carrier{m_timers, m_workers.DialogQueue(), m_workers.LinkQueue()};
  // The dialog queue's wake-up target: it dies with the window, and with it any wake-up still pending.
  std::unique_ptr<WindowWakeTarget> m_wake;
  WindowDialers m_dialers;

  std::map<std::uint32_t, OperatorSheet*> m_PagePanels;
  std::vector<std::string> m_NoButtonCallers;
  std::vector<std::string> m_NoButtonConnections;
  ButtonErrorList m_errorButtons;
  ButtonIndex m_index;
  StationQueries m_stationQueries;
  std::vector<std::string> m_TalkDeviceNames;  // under foundation::WebServiceMutex
  std::unique_ptr<WindowKeypad> m_keypad;  // its dial string read by the link thread
  QPoint m_framePosition;  // where the window stands as far as the frame rights go

  std::unique_ptr<WindowWebService> m_web;  // goes before the queues its timers post to

  std::unique_ptr<PanelDialogs> m_panelDialogs;                  // when the environment gives none
  std::unique_ptr<CountingPanelDialogs> m_countingDialogs;       // the panel dialogs, counted as loops
  PanelRebuilds m_rebuilds{m_nestedLoops, *this, [this](PanelRebuilds::Kind kind) {
                             if (kind == PanelRebuilds::Kind::Initialise)
                               InitialiseWebService();
                             else
                               ReloadPagePanels();
                           }};
  std::unique_ptr<CPropSheet> m_panelEditor;                     // goes before the panels it edits

  // Last: the dialogs go before the timers and queues they use.
  std::unique_ptr<WindowTalkDevices> m_talkDevices;  // outlives the dialogs that ask it
  std::unique_ptr<SoundDialogLink> m_soundDialogLink;  // outlives the dialogs that call it
  std::unique_ptr<CDlgStatusWindow> m_StatusWindow;
  std::unique_ptr<PageDialogs> m_dialogs;
};

}  // namespace ui
