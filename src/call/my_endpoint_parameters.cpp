// call/my_endpoint_parameters.cpp - The endpoint's settings loader: every key of "EndPointParameters"
// applied to the stack options, the endpoint's settings and the audio block globals, the capability table
// rebuilt from the codec keys, and one page field per key.
#include "call/my_endpoint.h"

#include "call/listener_entries.h"
#include "foundation/globals.h"
#include "foundation/number_plan.h"
#include "foundation/radiostation_cfg.h"
#include "h323stack/media/h323_capabilities.h"
#include "platform/text_encoding.h"
#include "platform/trace.h"

#include <algorithm>
#include <charconv>

namespace call {

namespace {

// Serves both the page field and GetEnforcedDurationLimit, so the value shown and the value
// applied agree when the key is missing.
constexpr int kDefaultEnforcedDurationLimit = 180;  // seconds
// Each pair is handed to the block helper of loadMediaParameters, which uses it both to clamp the
// configured value and as the range of the page field.
constexpr int kMinPcmPacketLen = 32, kMaxPcmPacketLen = 512;
constexpr int kMinPcmPacketBufferCount = 4, kMaxPcmPacketBufferCount = 16;
constexpr const char* kSeconds = "сек";
constexpr const char* kMilliseconds = "мсек";

/// A mode key stored as a decimal text; a text that is not a number reads as 0.
int modeValue(const platform::Config& config, const std::string& key, const std::string& def) {
  // The whole text must be a decimal number: "2" gives 2, while "2 ", "+2" and an empty text give
  // 0, as does a number too large for int. "-1" does parse and gives -1, so every caller has to
  // check the range itself. The default replaces a missing key, not a malformed one.
  const std::string text = config.getString(key, def);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The position of a text is the mode number kept in the settings and tested by
// loadMediaParameters: 0 is off, 1 uses a threshold, 2 is adaptive. Reordering the list would
// change the meaning of those tests. The vector is built once, on the first call, so the returned
// reference stays valid.
const std::vector<std::string>& ggsDetectorModes() {
  static const std::vector<std::string> modes = {"_Выключено_", "_Пороговый_", "_Адаптивный_"};
  return modes;
}

/// Position of a detector mode text, read as UTF-8 or, from a file provisioned in Windows-1251, as that.
int ggsDetectorMode(const std::string& text) {
  // Each entry is compared in both encodings, since the same Cyrillic word has different bytes in
  // each. The comparison is exact, including the underscores and letter case.
  const auto& modes = ggsDetectorModes();
  for (std::size_t i = 0; i < modes.size(); ++i)
    if (text == modes[i] || text == platform::utf8ToCp1251(modes[i])) return static_cast<int>(i);
  // An unknown text selects position 0, which leaves the detector off.
  return 0;
}

/// Position of `value` in `list`, added in its sorted place when it is not there.
int positionIn(std::vector<std::string>& list, const std::string& value) {
  // The list must already be sorted, because the search is binary. With {"", "A", "C"} and "B" the
  // search stops at "C", "B" is inserted before it and 2 is returned. A value already present is
  // not added twice. The insertion changes the caller's list and shifts later positions, so an
  // index taken earlier may no longer fit.
  auto it = std::lower_bound(list.begin(), list.end(), value);
  if (it == list.end() || *it != value) it = list.insert(it, value);
  return static_cast<int>(it - list.begin());
}

}  // namespace

// Returns a copy made under the mutex, so the caller works on one consistent set of values and
// holds no lock while using it.
EndPointSettings CMyEndPoint::GetSettings() const {
  std::lock_guard guard(m_settingsMutex);
  return m_settings;
}

// The callback runs with the mutex held, so several fields can be changed as one step. It should
// touch only the reference it is given and stay short: GetSettings and this method take the same
// mutex.
void CMyEndPoint::UpdateSettings(const std::function<void(EndPointSettings&)>& change) {
  std::lock_guard guard(m_settingsMutex);
  change(m_settings);
}

bool CMyEndPoint::LoadConfiguration(const platform::Config& config, PageFieldSink& page) {
  // A gatekeeper may send call-credit notices.
  SetCanDisplayAmountString(true);
  // The loaders fill this private copy without holding the mutex, so readers see the old settings
  // until the whole set is ready. Stack options and audio globals are different: the loaders set
  // those at once, while they run. Starting from the present settings also keeps the fields that a
  // loader skips.
  EndPointSettings s = GetSettings();
  s.carrierDetectTime = config.getInteger("CarrierDetectTime", 0);
  s.incomingQueueSize = config.getInteger("IncomingQueueSize", 3);
  s.cityGateway = config.getString("DefaultCityGateway");
  s.cityGatewayPrefix = config.getString("DefaultCityGatewayPrefix");
  s.atcGateway = config.getString("DefaultAtcGateway");
  s.atcGatewayPrefix = config.getString("DefaultAtcGatewayPrefix");
  // The fields set just above must be ready before this point, since loadCallParameters shows
  // s.incomingQueueSize without reading its key again.
  loadGatewayParameters(config, page, s);
  loadCallParameters(config, page, s);
  loadMediaParameters(config, page, s);
  {
    // Publishes the new set in one step. Of the live settings only the forwarding number is
    // carried over, and it is read under the same lock as the assignment, so a change the operator
    // makes during the load is kept.
    std::lock_guard guard(m_settingsMutex);
    s.forwardingNumber = m_settings.forwardingNumber;  // the operator's switch, not a setting
    m_settings = s;
  }
  // The store outlives every page; the web port is read when a post is checked, as it may have changed.
  const platform::ConfigStore& store = m_config;
  page.AddTextArray("Terminal Listeners", "Interface", "Используемые интерфейсы", 20,
                    [&store](std::string_view text) { return IsUsableListenerAddress(text, WebServicePort(store)); });
  const bool useGatekeeper = config.getBoolean("UseGatekeeper", false);
  page.AddCheckBox("UseGatekeeper", "Использовать Gatekeeper", useGatekeeper);
  // Called only when the switch is on, so whatever it adds to the page is absent otherwise.
  if (useGatekeeper) LoadGatekeeperParameters(config, page);
  return true;
}

// The settings parameter is unnamed because LoadConfiguration has already stored the addresses and
// prefixes. This method only builds the page fields, and the two button captions are read for the
// page alone.
void CMyEndPoint::loadGatewayParameters(const platform::Config& config, PageFieldSink& page, EndPointSettings&) {
  page.AddTextField("DefaultCityGateway", "IP адрес шлюза №1", 25, config.getString("DefaultCityGateway"));
  page.AddTextField("DefaultCityGatewayPrefix", "Префикс выхода на линию шлюза №1", 16,
                    config.getString("DefaultCityGatewayPrefix"));
  page.AddTextField("DefaultCityGatewayName", "Надпись кнопки доступа к шлюзу №1", 16,
                    config.getString("DefaultCityGatewayName"));
  page.AddTextField("DefaultAtcGateway", "IP адрес шлюза №2", 25, config.getString("DefaultAtcGateway"));
  page.AddTextField("DefaultAtcGatewayPrefix", "Префикс выхода на линию шлюза №2", 16,
                    config.getString("DefaultAtcGatewayPrefix"));
  page.AddTextField("DefaultAtcGatewayName", "Надпись кнопки доступа к шлюзу №2", 16,
                    config.getString("DefaultAtcGatewayName"));
}

// Most keys follow one pattern: read with a default, apply to the stack or to s, then show the
// value on the page. Some keys are only shown, and the checks on bad values differ from key to
// key, as noted below.
void CMyEndPoint::loadCallParameters(const platform::Config& config, PageFieldSink& page, EndPointSettings& s) {
  // The stack's present value is the default, so a missing key leaves the type of service as it
  // was.
  const int tos = config.getInteger("Type Of Service", GetRtpIpTypeofService());
  SetRtpIpTypeofService(tos);
  page.AddIntegerField("Type Of Service", "Вид обслуживания для RTP канала (0-255)", 0, 255, tos, "");

  s.autoAnswer = config.getBoolean("Auto Answer", false);
  page.AddCheckBox("Auto Answer", "Режим Горячая линия для всех абонентов", s.autoAnswer);
  // These three keys name the opposite of the stack option they set.
  const bool fastStart = config.getBoolean("NoFastStart", false);
  // With the key missing fastStart is false and fast start is disabled. The two keys that follow
  // default to true, so tunnelling and H.245 in SETUP stay enabled when theirs are missing.
  DisableFastStart(!fastStart);
  page.AddCheckBox("NoFastStart", "Режим быстрого старта", fastStart);
  const bool tunnelling = config.getBoolean("NoTunneling", true);
  DisableH245Tunneling(!tunnelling);
  page.AddCheckBox("NoTunneling", "Туннелирование H245", tunnelling);
  const bool h245InSetup = config.getBoolean("NoH245inSetup", true);
  DisableH245inSetup(!h245InSetup);
  page.AddCheckBox("NoH245inSetup", "Передача H245 в SETUP", h245InSetup);

  // Out-of-range numbers are refused here, not replaced: "7" leaves the stack's mode as it is and
  // writes a trace line. A text that is not a number arrives as 0 and is accepted as mode 0. The
  // radio group asks the stack for its mode, so the page shows the mode in force.
  const int inputMode = modeValue(config, "UserInputMode", "1");
  if (inputMode >= 0 && inputMode <= 3)
    SetSendUserInputMode(static_cast<h323::H323Connection::SendUserInputModes>(inputMode));
  else
    CTRACE(2, "LoadConfiguration: \"UserInputMode\" {} is not 0 to 3; the mode stays {}", inputMode,
           static_cast<int>(GetSendUserInputMode()));
  page.AddRadioGroup("UserInputMode", "Режим ввода команд пользователем", {"0", "1", "2", "3"},
                     {"в сообщениях Q931", "символьной строкой", "тоновыми посылками", "в соответсвии с RFC2833"},
                     static_cast<int>(GetSendUserInputMode()));
  const int level = modeValue(config, "CallIntrusionProtectionLevel", "0");
  // Unlike the input mode, a level outside 0 to 3 falls back to 0: "5" gives 0 in the settings, in
  // the stack and on the page.
  s.callIntrusionProtectionLevel = level >= 0 && level <= 3 ? level : 0;
  SetCallIntrusionProtectionLevel(static_cast<unsigned>(s.callIntrusionProtectionLevel));
  page.AddRadioGroup("CallIntrusionProtectionLevel", "Приоритет при вмешательстве в разговор", {"0", "1", "2", "3"},
                     {"низкий", "средний", "высокий", "полный"}, s.callIntrusionProtectionLevel);

  s.defaultRoomName = config.getString("DefaultConferenceRoomName", "100");
  page.AddTextField("DefaultConferenceRoomName", "Имя конференции по умолчанию", 25, s.defaultRoomName);
  const int hungoff = modeValue(config, "TerminalHungoffMode", "0");
  // Same fallback as the protection level, but with three choices: a value outside 0 to 2 becomes
  // 0. The key after it is treated the same way.
  s.terminalHungoffMode = hungoff >= 0 && hungoff <= 2 ? hungoff : 0;
  page.AddRadioGroup("TerminalHungoffMode", "Режим завершения разговора", {"0", "1", "2"},
                     {"ручной", "ответом на вызов", "новым вызовом"}, s.terminalHungoffMode);
  const int onBusy = modeValue(config, "TerminalAutoAnswerOnBysyMode", "0");
  s.terminalAutoAnswerOnBusyMode = onBusy >= 0 && onBusy <= 2 ? onBusy : 0;
  page.AddRadioGroup("TerminalAutoAnswerOnBysyMode", "Режим автоответа терминала в случае локальной занятости",
                     {"0", "1", "2"}, {"добавлять в конференцию", "только индикация вызова", "удерживать входящего"},
                     s.terminalAutoAnswerOnBusyMode);

  s.silenceOnRadioOperation = config.getBoolean("SilenceOnRadioOperation", false);
  page.AddCheckBox("SilenceOnRadioOperation",
                   "Запрет входящих звуковых сигналов при трансляции в РАДИО канал (ВКЛ/ВЫКЛ)",
                   s.silenceOnRadioOperation);
  s.simplexCallAsNoAnswer = config.getBoolean("SimplexCallAsNoAnswer", false);
  page.AddCheckBox("SimplexCallAsNoAnswer", "Считать входящие SIMPLEX вызовы без ответа (ВКЛ/ВЫКЛ)",
                   s.simplexCallAsNoAnswer);
  // This key and the two remote forwarding keys after it only feed page fields; nothing is stored
  // in s for them here.
  page.AddCheckBox("InhibitListeningEnable", "Запрет прослушивания терминала (ВКЛ/ВЫКЛ)",
                   config.getBoolean("InhibitListeningEnable", false));
  page.AddCheckBox("RemoteForwardingEnable", "Безусловная переадресация (ВКЛ/ВЫКЛ)",
                   config.getBoolean("RemoteForwardingEnable", false));
  page.AddTextField("RemoteForwardingNumber", "Номер абонента, на которого будет переадресован вызов", 25,
                    config.getString("RemoteForwardingNumber"));
  s.forwardOnBusy = config.getBoolean("ForwardOnBusy", false);
  page.AddCheckBox("ForwardOnBusy", "Переадресация при занятости абонента (ВКЛ/ВЫКЛ)", s.forwardOnBusy);
  // The negative case is removed before the cast, since -5 would otherwise turn into an unsigned
  // value above four billion. The upper limit of 600 is given to the page field only and is not
  // applied to the stored value.
  s.forwardOnNoAnswerTime = static_cast<unsigned>(std::max(0, config.getInteger("ForwardOnNoAnswerTime", 0)));
  page.AddIntegerField("ForwardOnNoAnswerTime", "Время ожидания переадресации при не ответе абонента (0-600)", 0, 600,
                       static_cast<int>(s.forwardOnNoAnswerTime), kSeconds);
  const std::string noAnswerNumber = config.getString("ForwardOnNoAnswerNumber");
  // The number plan turns the subscriber number into an address. An empty result means no
  // conversion, and the configured text is then kept as it stands. The page shows the text as
  // entered, not the converted one.
  const std::string converted = foundation::NumberPlan::ConvertNumber2Ip(noAnswerNumber);
  s.forwardOnNoAnswerNumber = converted.empty() ? noAnswerNumber : converted;
  page.AddTextField("ForwardOnNoAnswerNumber", "Номер абонента, на которого будет переадресован неотвеченный вызов", 25,
                    noAnswerNumber);

  page.AddIntegerField("IncomingQueueSize", "Максимальное количество входящих вызовов (0-255)", 0, 255,
                       s.incomingQueueSize, "");
  page.AddIntegerField("CarrierDetectTime", "Задержка выключения сигнала обнаружения несущей (0-60000)", 0, 60000,
                       config.getInteger("CarrierDetectTime", 2000), kMilliseconds);
  page.AddIntegerField("CloseWindowTimeOut", "Задержка закрытия окон по бездействию (0-600)", 0, 600,
                       config.getInteger("CloseWindowTimeOut", 20), kSeconds);
  page.AddIntegerField("TransparencyWindow", "Прозрачность окон (32-255)", 32, 255,
                       config.getInteger("TransparencyWindow", 255), "");
  const int callTimeout = config.getInteger("TimeOutRemoteAnswer", 120);
  // Zero and negative values become one second, so the stack is not given an empty answer timeout.
  SetSignallingChannelCallTimeout(std::chrono::seconds(std::max(1, callTimeout)));
  page.AddIntegerField("TimeOutRemoteAnswer", "Время ожидания ответа (1-600)", 1, 600, callTimeout, kSeconds);
  s.disconnectOnSilenceTimeOut = config.getInteger("DisconnectOnSilenceTimeOut", 0);
  page.AddIntegerField("DisconnectOnSilenceTimeOut",
                       "Задержка разрыва соединения по отсутсвию сигнала в канале (0-600)", 0, 600,
                       s.disconnectOnSilenceTimeOut, kSeconds);
  s.autoHuntingTimeout = config.getInteger("AutoHuntingTimeout", 10);
  page.AddIntegerField("AutoHuntingTimeout",
                       "Время ожидания ответа при автоматическом обзвоне группы абонентов (1-600)", 1, 600,
                       s.autoHuntingTimeout, kSeconds);
  // Both modes are set to 1 on every load; no key is read and no field is shown for them.
  foundation::g_bRadioControlMode1 = 1;
  foundation::g_bRadioControlMode2 = 1;
  const bool volumeOnControl = config.getBoolean("VolumeOnControlConfigKey", true);
  foundation::g_VolumeOnControlConfigKey = volumeOnControl ? 1 : 0;
  page.AddCheckBox("VolumeOnControlConfigKey", "Регулировка громкости радио через блок ДОНС", volumeOnControl);
  const bool urgentOnLine = config.getBoolean("SendUrgentSignalOnExternalLineConfigKey", false);
  foundation::g_bSendUrgentSignalOnExternalLine = urgentOnLine ? 1 : 0;
  page.AddCheckBox("SendUrgentSignalOnExternalLineConfigKey",
                   "Воспроизводить сигнал экстренного вызова по внешней линии", urgentOnLine);
  // Shown but not stored in s: GetEnforcedDurationLimit reads the key from the store whenever the
  // limit is needed.
  page.AddIntegerField("EnforcedDurationLimit",
                       "Максимальная продолжительность внешнего переключенного соединения (0-600)", 0, 600,
                       config.getInteger("EnforcedDurationLimit", kDefaultEnforcedDurationLimit), kSeconds);
  page.AddIntegerField("ExternalLineSpeakerEnableTimeout",
                       "Задержка срабатывания отжатия тангенты для внешних линий (0-500)", 0, 500,
                       config.getInteger("ExternalLineSpeakerEnableTimeout", 250), kMilliseconds);
}

// Builds a new table aside and hands it to the endpoint only at the end. Every codec of the full
// set gets its frame count and its page fields, whether enabled or not, so that a disabled one can
// be switched on from the page. The removal and the ordering follow once all of them have been
// visited.
void CMyEndPoint::loadCapabilities(const platform::Config& config, PageFieldSink& page) {
  h323::H323Capabilities table;
  table.AddAllCapabilities(0, 0, "*{sw}");
  page.AddTextField("", "Доступные аудио кодеки:", 0, "");
  // Names are collected in table order, and the enabled list later gives Reorder its sequence.
  std::vector<std::string> enabled, disabled;
  for (std::size_t i = 0; i < table.GetSize(); ++i) {
    h323::H323Capability& capability = table[i];
    const std::string name = capability.GetFormatName();
    // Only A-law formats are on by default, so with no codec keys stored all others are removed
    // from the table.
    const bool isAlaw = name.find("G.711-ALaw") != std::string::npos;
    (config.getBoolean(name + " Enabled", isAlaw) ? enabled : disabled).push_back(name);
    const int frames = config.getInteger(name + " Frame", 10);
    // The range is tested while the value is still signed, before the cast. A count outside it,
    // such as 0 or 300, leaves the number of frames the capability came with, and the field below
    // shows the count in force.
    if (frames >= 1 && frames <= static_cast<int>(h323::H323Capability::MaxFramesInPacket))
      capability.SetTxFramesInPacket(static_cast<unsigned>(frames));
    else
      CTRACE(2, "LoadConfiguration: \"{} Frame\" {} is not 1 to 256; the codec keeps {}", name, frames,
             capability.GetTxFramesInPacket());
    page.BeginComposite(name, name);
    page.AddCheckBox("Enabled", "Включить/выключить", isAlaw);
    page.AddIntegerField("Frame", "(фрeймов)", 1, 100, static_cast<int>(capability.GetTxFramesInPacket()), "фреймов");
    page.EndComposite();
  }
  // Removal has to wait until the loop is over: taking entries out during it would shift the
  // positions and skip codecs.
  table.Remove(disabled);
  table.Reorder(enabled);
  SetCapabilities(table);
}

void CMyEndPoint::loadSoundDevices(const platform::Config& config, PageFieldSink& page, EndPointSettings& s) {
  // Kind 1 is used for playback devices and kind 0 for recording devices. An empty name is added
  // so that "no device" can be selected, then the list is sorted, because std::unique drops only
  // neighbouring duplicates and positionIn needs sorted input. {"B", "A", "B"} becomes {"", "A",
  // "B"}. Without a USB monitor only the empty name remains.
  const auto deviceList = [&](int kind) {
    std::vector<std::string> list = m_usbMonitor ? m_usbMonitor->GetSoundDeviceList(kind) : std::vector<std::string>{};
    list.emplace_back();
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
  };
  // The speaker and microphone lists are shared from the speech devices through the default devices, so
  // a configured device that is not attached stays among the options of the rows after it.
  std::vector<std::string> speakers = deviceList(1), microphones = deviceList(0);
  loadSpeechDevices(page, speakers, microphones);
  s.defaultSoundPlayDevice = config.getString("DefaultSoundPlayDevice");
  page.AddSelectList("DefaultSoundPlayDevice", "Динамик/гарнитура по умолчанию", speakers,
                     positionIn(speakers, s.defaultSoundPlayDevice));
  s.defaultSoundRecordDevice = config.getString("DefaultSoundRecordDevice");
  page.AddSelectList("DefaultSoundRecordDevice", "Микрофон по умолчанию", microphones,
                     positionIn(microphones, s.defaultSoundRecordDevice));
  // A fresh list, not the shared one, so names added for the speech and default devices do not
  // appear in this row unless the monitor lists them too.
  std::vector<std::string> telephone = deviceList(1);
  s.soundTelefoneDocumentizeDevice = config.getString("SoundTelefoneDocumentizeDevice");
  // The monitor is given the name directly, before the new settings are published. Without a
  // monitor only the setting is kept.
  if (m_usbMonitor) m_usbMonitor->SetTelefoneDocumentizeDevice(s.soundTelefoneDocumentizeDevice);
  page.AddSelectList("SoundTelefoneDocumentizeDevice", "Устройство документирования наземной связи", telephone,
                     positionIn(telephone, s.soundTelefoneDocumentizeDevice));
  // Fetched again, so a telephone recording device that is not attached is not offered here as
  // well.
  std::vector<std::string> radio = deviceList(1);
  s.soundRadioDocumentizeDevice = config.getString("SoundRadioDocumentizeDevice");
  if (m_usbMonitor) m_usbMonitor->SetRadioDocumentizeDevice(s.soundRadioDocumentizeDevice);
  page.AddSelectList("SoundRadioDocumentizeDevice", "Устройство документирования радио связи", radio,
                     positionIn(radio, s.soundRadioDocumentizeDevice));
}

// The selected devices come from the intercom configuration, not from the endpoint's keys. Both
// lists are taken by reference because positionIn may add a configured name to them, and
// loadSoundDevices goes on using the extended lists.
void CMyEndPoint::loadSpeechDevices(PageFieldSink& page, std::vector<std::string>& speakers,
                                    std::vector<std::string>& microphones) {
  // One line of the device table. The listening flag picks both the list offered and the accessor
  // that reads the role.
  struct Row {
    const char* key;
    const char* title;
    bool listening;
    int role;  // position of the role's device in the intercom configuration
  };
  // Role numbers are separate for the two directions: role 2 is the loudspeaker here and the desk
  // microphone in the transmitting table. The numbers are passed to the intercom configuration, so
  // reordering rows is harmless but renumbering them is not.
  static constexpr Row kListening[] = {{"Headset1", "Гарнитура №1", true, 0},
                                       {"Headset2", "Гарнитура №2", true, 1},
                                       {"Speaker", "Громкоговоритель", true, 2},
                                       {"Telephone", "Телефонная трубка", true, 3}};
  static constexpr Row kTransmitting[] = {{"MicHeadset1", "Гарнитура №1", false, 0},
                                          {"MicHeadset2", "Гарнитура №2", false, 1},
                                          {"MicDesk", "Настольный микрофон", false, 2},
                                          {"MicHand1", "Ручной микрофон №1", false, 3},
                                          {"MicHand2", "Ручной микрофон №2", false, 4},
                                          {"MicTelephone", "Телефонная трубка", false, 5}};
  foundation::CCommonCfg intercom;
  const std::string group = foundation::kIntercomSection;
  page.BeginControlGroup(group, "Разговорные приборы для наземной связи");
  // The table parameter is generic so that arrays of four and six rows keep their size and can be
  // iterated directly. Each call closes the groups it opens, leaving only the outer one for the
  // end of the method.
  const auto rows = [&](const char* heading, const auto& table) {
    page.BeginControlGroup(group, "");
    // An inner group is opened and closed with no rows in it, so that it carries just the heading.
    page.BeginControlGroup("", heading);
    page.EndControlGroup();
    for (const Row& row : table) {
      std::vector<std::string>& list = row.listening ? speakers : microphones;
      const std::string device = row.listening ? intercom.GetReciveDevice(row.role) : intercom.GetTransmitDevice(row.role);
      page.AddDeviceSelectList(row.key, row.title, list, positionIn(list, device));
    }
    page.EndControlGroup();
  };
  rows("Прослушивание", kListening);
  rows("Передача", kTransmitting);
  page.EndControlGroup();
}

void CMyEndPoint::loadMediaParameters(const platform::Config& config, PageFieldSink& page, EndPointSettings& s) {
  loadCapabilities(config, page);
  loadSoundDevices(config, page, s);
  // Call recording is switched off in the settings by every load.
  s.recordCalls = false;

  // Negative delays are raised to 0 before the unsigned cast. The fields below read the delays
  // back from the stack and so show what it holds.
  SetAudioJitterDelay(
      static_cast<unsigned>(std::max(0, config.getInteger("Min Jitter", static_cast<int>(kDefaultMinJitterMs)))),
      static_cast<unsigned>(std::max(0, config.getInteger("Max Jitter", static_cast<int>(kDefaultMaxJitterMs)))));
  page.AddIntegerField("Min Jitter", "Мин. значение джиттера (20-10000)", 20, 1000,
                       static_cast<int>(GetMinAudioJitterDelay()), kMilliseconds);
  page.AddIntegerField("Max Jitter", "Макс. значение джиттера (20-10000)", 20, 1000,
                       static_cast<int>(GetMaxAudioJitterDelay()), kMilliseconds);

  s.adaptiveSilenceDetection = config.getBoolean("SilenceDetect", false);
  page.AddCheckBox("SilenceDetect", "Включить/выключить детектор пауз", s.adaptiveSilenceDetection);
  // The two durations are read and shown only while the detector is on. Otherwise s keeps the
  // values copied from the previous settings.
  if (s.adaptiveSilenceDetection) {
    s.signalDeadbandMs = config.getInteger("SignalDeadband", 60);
    page.AddIntegerField("SignalDeadband", "Длительность фразы (1-10000)", 1, 10000, s.signalDeadbandMs, kMilliseconds);
    s.silenceDeadbandMs = config.getInteger("SilenceDeadband", 400);
    page.AddIntegerField("SilenceDeadband", "Длительность паузы (1-10000)", 1, 10000, s.silenceDeadbandMs,
                         kMilliseconds);
  }

  // A reference into s, so the assignments below reach the settings that LoadConfiguration
  // publishes.
  SilenceDetectParams& ggs = s.ggsSilenceDetect;
  ggs.mode = ggsDetectorMode(config.getString("GgsVoiceDetect", ggsDetectorModes()[0]));
  page.AddSelectList("GgsVoiceDetect", "Детектор голоса для каналов внеш. ГГС", ggsDetectorModes(), ggs.mode);
  // Entered in milliseconds, kept in samples of 8000 Hz audio.
  const auto samples = [&](const char* key, int def, const char* title) {
    const int ms = config.getInteger(key, def);
    page.AddIntegerField(key, title, 1, 10000, ms, kMilliseconds);
    return ms * 8;
  };
  // The threshold belongs to mode 1 only and the adaptive window to mode 2 only, while the phrase
  // and pause lengths serve both. Fields that do not apply are neither read nor shown, and their
  // earlier values stay.
  if (ggs.mode == 1) {
    ggs.threshold = config.getInteger("GgsThreshold", 0);
    page.AddIntegerField("GgsThreshold", "Порог (0-255)", 0, 255, ggs.threshold, "");
  }
  if (ggs.mode != 0) {
    ggs.signalDeadband = samples("GgsVoiceDeadband", 10, "Длительность фразы (1-10000)");
    ggs.silenceDeadband = samples("GgsSilenceDeadband", 400, "Длительность паузы (1-10000)");
  }
  if (ggs.mode == 2) ggs.adaptivePeriod = samples("GgsAdaptivePeriod", 600, "Длительность окна (1-10000)");

  // The block keys are clamped: a block below 32 samples would give the listening mixer no period at all.
  const auto block = [&](const char* key, int def, int minimum, int maximum, const char* title) {
    const int value = config.getInteger(key, def);
    const int clamped = std::clamp(value, minimum, maximum);
    if (clamped != value) CTRACE(2, "LoadConfiguration: \"{}\" {} is outside {} to {}; {} is used", key, value, minimum, maximum, clamped);
    page.AddIntegerField(key, title, minimum, maximum, clamped, "");
    return clamped;
  };
  foundation::SetPcmPacketLen(
      block("PcmPacketLen", foundation::kDefaultPcmPacketLen, kMinPcmPacketLen, kMaxPcmPacketLen,
            "Длина звукового буфера (32-512 байт)"));
  SetSoundChannelBufferDepth(2);
  // The default is the count now in use, so a missing key keeps it, within the limits. The packet
  // length above differs: without its key it returns to the constant.
  foundation::SetPcmPacketBufferCount(block("PcmPacketBufferCount", foundation::g_PcmPacketBufferCount.load(),
                                            kMinPcmPacketBufferCount, kMaxPcmPacketBufferCount,
                                            "Количество звуковых буферов (4-16)"));
}

// ----- Sound devices.

bool CMyEndPoint::isUsbSoundDevice(const std::string& device, int kind) const {
  // Without a monitor no device counts as attached. The list is requested on each call, so the
  // answer reflects the devices known at that moment, and the name must match exactly.
  if (!m_usbMonitor) return false;
  const auto list = m_usbMonitor->GetSoundDeviceList(kind);
  return std::find(list.begin(), list.end(), device) != list.end();
}

// The name is stored whether or not the device is attached; the result only tells if the monitor
// lists it now. A false result therefore does not mean that the change was refused. The three
// setters below work the same way, the record device being looked up among the recording devices.
bool CMyEndPoint::SetDefaultSoundPlayDevice(const std::string& device) {
  UpdateSettings([&](EndPointSettings& s) { s.defaultSoundPlayDevice = device; });
  return isUsbSoundDevice(device, 1);
}

bool CMyEndPoint::SetDefaultSoundRecordDevice(const std::string& device) {
  UpdateSettings([&](EndPointSettings& s) { s.defaultSoundRecordDevice = device; });
  return isUsbSoundDevice(device, 0);
}

bool CMyEndPoint::SetSoundRadioDocumentizeDevice(const std::string& device) {
  UpdateSettings([&](EndPointSettings& s) { s.soundRadioDocumentizeDevice = device; });
  return isUsbSoundDevice(device, 1);
}

bool CMyEndPoint::SetSoundTelefoneDocumentizeDevice(const std::string& device) {
  UpdateSettings([&](EndPointSettings& s) { s.soundTelefoneDocumentizeDevice = device; });
  return isUsbSoundDevice(device, 1);
}

// Each of these getters copies the whole settings under the lock and returns one field. A caller
// that needs several matching values should call GetSettings once, since the settings may change
// between two getters.
std::string CMyEndPoint::GetDefaultSoundPlayDevice() { return GetSettings().defaultSoundPlayDevice; }
std::string CMyEndPoint::GetSoundTelefoneDocumentizeDevice() { return GetSettings().soundTelefoneDocumentizeDevice; }
int CMyEndPoint::GetIncomingQueueSize() { return GetSettings().incomingQueueSize; }
int CMyEndPoint::GetTerminalAutoAnswerOnBysyMode() { return GetSettings().terminalAutoAnswerOnBusyMode; }
int CMyEndPoint::GetTerminalHungoffMode() { return GetSettings().terminalHungoffMode; }

// Reads the store at each call, so a changed limit applies to the next call that asks for it
// without reloading the configuration. Negative values count as 0 before the unsigned cast.
unsigned CMyEndPoint::GetEnforcedDurationLimit() const {
  return static_cast<unsigned>(
      std::max(0, platform::Config(m_config, "EndPointParameters").getInteger("EnforcedDurationLimit", kDefaultEnforcedDurationLimit)));
}

}  // namespace call
