// foundation/message_codes.h - The numbers of every message that threads post to each other's queues.
//
// A code is its family's base plus a small number; the family tells which queue consumes it. The numbers
// are the contract between the subsystems. Where one number has been known under several names, the name
// used by its consumer is the one below and the others are listed beside it. Each code notes the record
// it carries ("text": a zero-terminated text whose size includes the zero; "none": no data; "group report
// text": the group's subscriber number and ";", then each station concerned followed by ";"). The records
// are in records.h; the queues' own wake-up messages are defined with the Queue.
#pragma once

#include <cstdint>

namespace foundation {

// Dispatch thread (0x24xx): button and page-menu events of the operator panel.
inline constexpr std::uint32_t BUTTON_DOWN = 0x2402;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t BUTTON_DOWN_SILENT = 0x2403;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t BUTTON_UP = 0x2404;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t BUTTON_UP_SILENT = 0x2405;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t BUTTON_MENU_PROPERTIES = 0x240A;  // button id
inline constexpr std::uint32_t BUTTON_MENU_DELETE = 0x240B;  // button id
inline constexpr std::uint32_t PAGE_MENU_ADD_BUTTON = 0x240C;  // ADD_BUTTON_REQUEST, 16
inline constexpr std::uint32_t BUTTON_PROPERTY_EDIT_BEGIN = 0x240D;  // button id
inline constexpr std::uint32_t BUTTON_PROPERTY_CHANGED = 0x240E;  // BUTTON_PROPERTY_MSG, 1300
inline constexpr std::uint32_t PAGE_MENU_DELETE = 0x240F;  // 8 bytes: panel id, page id
inline constexpr std::uint32_t PAGE_MENU_REFRESH = 0x2410;  // none
inline constexpr std::uint32_t PAGE_DELETED = 0x2411;  // page id, 4 bytes
inline constexpr std::uint32_t PAGE_MENU_ADD = 0x2414;  // panel id, 4 bytes
inline constexpr std::uint32_t PAGE_ADDED = 0x2415;  // PAGE_RECORD, 144
inline constexpr std::uint32_t PAGE_ADD_FAILED = 0x2416;  // PAGE_RECORD, 144
// Also called BUTTON_PRESS_BLOCKED.
inline constexpr std::uint32_t BUTTON_DOWN_OTHER = 0x241A;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t BUTTON_MENU_MOVE = 0x241B;  // button id
inline constexpr std::uint32_t BUTTON_MOVE = 0x241C;  // button id
inline constexpr std::uint32_t BUTTON_MOVE_END = 0x241D;  // button id
inline constexpr std::uint32_t BUTTON_DOWN_GGS = 0x241E;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t BUTTON_UP_GGS = 0x241F;  // USER_REQUEST_MSG, 1320
// Also called BUTTON_RELEASE_STATE0.
inline constexpr std::uint32_t BUTTON_UP_OTHER = 0x2420;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t BUTTON_MENU_TALK_DEVICE = 0x2421;  // USER_REQUEST_MSG
inline constexpr std::uint32_t BUTTON_MENU_VOLUME = 0x2422;  // USER_REQUEST_MSG
inline constexpr std::uint32_t BUTTON_SIZE_CHANGED = 0x2427;  // button id
inline constexpr std::uint32_t BUTTON_MENU_FONT = 0x2428;  // button id
inline constexpr std::uint32_t BUTTON_MENU_COLOUR = 0x2429;  // button id
inline constexpr std::uint32_t BUTTON_MENU_PRIORITY = 0x242A;  // USER_REQUEST_MSG
inline constexpr std::uint32_t BUTTON_FREQUENCY_CHANGE = 0x242B;  // USER_REQUEST_MSG

// Main window (0x44xx): notices and reports for the display.
inline constexpr std::uint32_t GUI_BUTTON_MOVE_BEGIN = 0x4401;  // button id
inline constexpr std::uint32_t GUI_BUTTON_MOVE = 0x4402;  // button id
inline constexpr std::uint32_t GUI_BUTTON_MOVE_END = 0x4403;  // button id
inline constexpr std::uint32_t GUI_BUTTON_PROPERTIES = 0x4404;  // button id
inline constexpr std::uint32_t GUI_BUTTON_PRESSED = 0x4405;  // button id
inline constexpr std::uint32_t GUI_BUTTON_PROPERTY_EDIT_BEGIN = 0x4406;  // button id
inline constexpr std::uint32_t GUI_BUTTON_PROPERTY_CHANGED = 0x4407;  // BUTTON_PROPERTY_MSG, 1300
inline constexpr std::uint32_t GUI_BUTTON_DELETE = 0x4408;  // button id
inline constexpr std::uint32_t GUI_PAGE_ADD_BUTTON = 0x4409;  // ADD_BUTTON_REQUEST, 16
inline constexpr std::uint32_t GUI_PAGES_RELOAD = 0x440A;  // none
inline constexpr std::uint32_t GUI_PAGE_DELETE = 0x440C;  // 8 bytes
inline constexpr std::uint32_t GUI_PAGE_ADD = 0x440D;  // 4 bytes
inline constexpr std::uint32_t CONNECTION_RELEASED = 0x440F;  // CONNECTION_CLEARED_PROPERTY_MSG, 2560
inline constexpr std::uint32_t CONNECTION_OUTGOING = 0x4410;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t CONNECTION_INCOMING = 0x4412;  // INCOMING_CALL_PROPERTY_MSG, 1344
inline constexpr std::uint32_t CONNECTION_CLEARED = 0x4413;  // CONNECTION_CLEARED_PROPERTY_MSG, 2560
inline constexpr std::uint32_t CONNECTION_ESTABLISHED = 0x4414;  // CONNECTION_ESTABLISHED_PROPERTY_MSG, 2408
inline constexpr std::uint32_t CONNECTION_HELD = 0x4415;  // HOLD_STATE_PROPERTY_MSG, 1592
inline constexpr std::uint32_t CONNECTION_HELD_2 = 0x4416;  // HOLD_STATE_PROPERTY_MSG, 1592
inline constexpr std::uint32_t CONNECTION_HOLD_FAILED = 0x4417;  // none
inline constexpr std::uint32_t CONNECTION_RETRIEVED = 0x4419;  // HOLD_STATE_PROPERTY_MSG, 1592
inline constexpr std::uint32_t CONNECTION_RETRIEVED_2 = 0x441A;  // HOLD_STATE_PROPERTY_MSG, 1592
// Also called CONNECTION_RETRIEVE_FAILED, HOLD_FAILED.
inline constexpr std::uint32_t CONNECTION_HOLD_REFUSED = 0x441B;  // HOLD_STATE_PROPERTY_MSG, 1592
inline constexpr std::uint32_t CONNECTION_REMOTE_HELD = 0x441C;  // HOLD_STATE_PROPERTY_MSG, 1592
inline constexpr std::uint32_t CONNECTION_REMOTE_RETRIEVED = 0x441D;  // HOLD_STATE_PROPERTY_MSG, 1592
inline constexpr std::uint32_t INFO_MESSAGE = 0x441E;  // text
inline constexpr std::uint32_t INCOMING_TRANSFER_TIMEOUT = 0x441F;  // INCOMING_CALL_PROPERTY_MSG, 1344
// Also called CONNECTION_AUTO_ANSWERED.
inline constexpr std::uint32_t INCOMING_CALL_ALERT = 0x4420;  // INCOMING_CALL_PROPERTY_MSG, 1344
// Also called INCOMING_CALL_CANCELLED.
inline constexpr std::uint32_t EXTERNAL_INCOMING_CALL_OFFERED = 0x4421;  // INCOMING_CALL_PROPERTY_MSG, 1344
inline constexpr std::uint32_t INTERFACE_EXTERNAL_CHANNEL_FREE = 0x4422;  // INTERFACE_CHANNEL_MSG, 152
inline constexpr std::uint32_t INTERFACE_EXTERNAL_CHANNEL_BUSY = 0x4423;  // INTERFACE_CHANNEL_MSG, 152
// Also called INCOMING_CALLS_EMPTY, COMMON_ANSWER_KEYS_REFRESH.
inline constexpr std::uint32_t HOST_BUTTONS_REFRESH = 0x4424;  // none
// Also called NO_ACTIVE_CALLS, RELEASE_KEYS_REFRESH.
inline constexpr std::uint32_t HOST_BUTTONS_REFRESH_2 = 0x4425;  // none
// Also called RADIOSTATION_HOLD_TIME, RADIOSTATION_PTT_RELEASED.
inline constexpr std::uint32_t RADIOSTATION_TRANSMIT_TIME = 0x4426;  // RADIO_TRANSMIT_TIME_MSG, 160
inline constexpr std::uint32_t BUTTON_SWITCH_ON = 0x4427;  // USER_REQUEST_MSG, 1320
// Also called GUI_ESTABLISHED_NOTIFY.
inline constexpr std::uint32_t CONNECTION_ESTABLISHED_2 = 0x442A;  // CONNECTION_ESTABLISHED_PROPERTY_MSG, 2408
// Also called GUI_ESTABLISHED_2, CONFERENCE_JOINED_2.
inline constexpr std::uint32_t CONFERENCE_JOINED = 0x442B;  // CONNECTION_ESTABLISHED_PROPERTY_MSG, 2408
// Also called GUI_ESTABLISHED_BUSY and CONFERENCE_JOINED (here the name of 0x442B).
inline constexpr std::uint32_t CONFERENCE_MEMBER_JOINED = 0x442C;  // CONNECTION_ESTABLISHED_PROPERTY_MSG, 2408
inline constexpr std::uint32_t INCOMING_CALL_QUEUED = 0x442D;  // INCOMING_CALL_PROPERTY_MSG, 1344
// Also called INCOMING_LISTENING_QUEUED.
inline constexpr std::uint32_t INCOMING_CALL_QUEUED_2 = 0x4430;  // INCOMING_CALL_PROPERTY_MSG, 1344
inline constexpr std::uint32_t WEB_SERVICE_INITIALISE = 0x4431;  // none
inline constexpr std::uint32_t HOST_BUSY = 0x4432;  // HOST_STATE_MSG, 24
inline constexpr std::uint32_t HOST_FREE = 0x4433;  // HOST_STATE_MSG, 24
inline constexpr std::uint32_t GUI_BUTTON_TALK_DEVICE = 0x4434;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t GUI_BUTTON_VOLUME = 0x4435;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t CONFERENCE_CREATED = 0x4438;  // CONNECTION_ESTABLISHED_PROPERTY_MSG, 2408
inline constexpr std::uint32_t LINK_HEARTBEAT = 0x4439;  // 8 bytes
// Also called INTERNAL_RECEIVE_DEVICE_APPLIED, INTERNAL_DEVICES_CHANGED.
inline constexpr std::uint32_t INTERNAL_RECEIVE_DEVICE_SET = 0x443A;  // ADDRESS_MSG, 144
// Also called INTERNAL_TRANSMIT_DEVICE_APPLIED, INTERNAL_DEVICES_CHANGED_2.
inline constexpr std::uint32_t INTERNAL_TRANSMIT_DEVICE_SET = 0x443B;  // ADDRESS_MSG, 144
inline constexpr std::uint32_t RECEIVE_DEVICE_SET = 0x443C;  // NAME_STATE_MSG, 160
inline constexpr std::uint32_t TRANSMIT_DEVICE_SET = 0x443D;  // NAME_STATE_MSG, 160
inline constexpr std::uint32_t TALK_DEVICE_MISSING = 0x443E;  // none
// Also called TALK_DEVICES_PRESENT.
inline constexpr std::uint32_t TALK_DEVICE_PRESENT = 0x443F;  // none
// Also called ADDITIONAL_HEADSET_ON.
inline constexpr std::uint32_t TALK_DEVICE_ON = 0x4440;  // none
// Also called ADDITIONAL_HEADSET_OFF.
inline constexpr std::uint32_t TALK_DEVICE_OFF = 0x4441;  // none
inline constexpr std::uint32_t CARRIER_LOST = 0x4443;  // INTERFACE_CHANNEL_MSG, 152
inline constexpr std::uint32_t GENERATOR_CALL_START = 0x4445;  // ADDRESS_MSG, 144
inline constexpr std::uint32_t GENERATOR_CALL_STOP = 0x4446;  // ADDRESS_MSG, 144
inline constexpr std::uint32_t COMMON_PANEL_BUTTON_DOWN = 0x4447;  // 32-bit key number first (8: microphone key)
inline constexpr std::uint32_t COMMON_PANEL_BUTTON_UP = 0x4448;  // 32-bit key number first (8: microphone key)
// Also called CONNECTION_PAIR_HELD.
inline constexpr std::uint32_t CONNECTION_REMOTE_HELD_2 = 0x4449;  // HOLD_STATE_PROPERTY_MSG, 1592
inline constexpr std::uint32_t GUI_BUTTON_SIZE_CHANGED = 0x444A;  // button id
inline constexpr std::uint32_t GUI_BUTTON_FONT = 0x444B;  // button id
inline constexpr std::uint32_t GUI_BUTTON_COLOUR = 0x444C;  // button id
inline constexpr std::uint32_t FUNCTION_KEY_11 = 0x444D;  // none
inline constexpr std::uint32_t FUNCTION_KEY_12 = 0x444E;  // none
inline constexpr std::uint32_t EXTERNAL_LINE_BUSY_ON_HOST = 0x444F;  // NAME_STATE_MSG, 160
inline constexpr std::uint32_t EXTERNAL_LINE_FREE_ON_HOST = 0x4450;  // NAME_STATE_MSG, 160
// Also called EXTERNAL_LINE_FREE_TIMER.
inline constexpr std::uint32_t EXTERNAL_LINE_BUSY_LOCAL = 0x4451;  // NAME_STATE_MSG, 160
inline constexpr std::uint32_t WEB_PAGE_UPDATE = 0x4452;  // none
inline constexpr std::uint32_t RADIOSTATION_STATE = 0x4454;  // NAME_STATE_MSG, 160
inline constexpr std::uint32_t BSR_STATE = 0x4455;  // NAME_STATE_MSG, 160
inline constexpr std::uint32_t HOST_ADDED = 0x4456;  // station id text
inline constexpr std::uint32_t RADIO_SQUELCH_OFF = 0x4457;  // RADIO_RECEIVE_MSG, 152
inline constexpr std::uint32_t RADIO_SQUELCH_ON = 0x4458;  // RADIO_RECEIVE_MSG, 152
// Also called REMOTE_CARRIER_LOST.
inline constexpr std::uint32_t SQUELCH_OFF_SHOWN = 0x4459;  // channel address text
inline constexpr std::uint32_t RADIOSTATION_DOWN_ON_HOST = 0x445A;  // NAME_STATE_MSG, 160
// Also called GUI_ESTABLISHED_3, CONFERENCE_JOINED_3.
inline constexpr std::uint32_t CONFERENCE_MEMBER_ADDED = 0x445B;  // CONNECTION_ESTABLISHED_PROPERTY_MSG, 2408
inline constexpr std::uint32_t LISTENING_MIXER_STATE = 0x445C;  // 4 bytes
inline constexpr std::uint32_t TRACE_REINIT = 0x4460;  // none
inline constexpr std::uint32_t INTERFACE_RADIOSTATION_BUSY = 0x4461;  // INTERFACE_CHANNEL_MSG, 152
inline constexpr std::uint32_t INTERFACE_RADIOSTATION_FREE = 0x4462;  // INTERFACE_CHANNEL_MSG, 152
inline constexpr std::uint32_t PTT_PRESSED = 0x4465;  // text: station ids, each followed by ";"
inline constexpr std::uint32_t PTT_RELEASED = 0x4466;  // text: station ids, each followed by ";"
// Also called RT_MODE_ON, FUNCTION_KEY_20_ON.
inline constexpr std::uint32_t GUI_FUNCTION_KEY_20_DOWN = 0x4469;  // none
// Also called RT_MODE_OFF, FUNCTION_KEY_20_OFF.
inline constexpr std::uint32_t GUI_FUNCTION_KEY_20_UP = 0x446A;  // none
inline constexpr std::uint32_t PLAY_RECORDED_FILE_ON = 0x446B;  // none
inline constexpr std::uint32_t PLAY_RECORDED_FILE_OFF = 0x446C;  // none
inline constexpr std::uint32_t GUI_FUNCTION_KEY_16_DOWN = 0x446D;  // none
inline constexpr std::uint32_t GUI_FUNCTION_KEY_16_UP = 0x446E;  // none
inline constexpr std::uint32_t RECORDING_ON = 0x446F;  // none
inline constexpr std::uint32_t RECORDING_OFF = 0x4470;  // none
inline constexpr std::uint32_t REVERSE_MUTE_ON = 0x4471;  // none
inline constexpr std::uint32_t REVERSE_MUTE_OFF = 0x4472;  // none
inline constexpr std::uint32_t RADIO_RECEIVER_ON_HOST = 0x4473;  // NAME_STATE_MSG, 160
inline constexpr std::uint32_t RADIO_RECEIVER_OFF_HOST = 0x4474;  // NAME_STATE_MSG, 160
// Also called RADIOSTATION_SELECTION_CHANGED, RADIOSTATION_PRIORITY_SET.
inline constexpr std::uint32_t RADIOSTATION_SELECTED = 0x4475;  // station id text
inline constexpr std::uint32_t GUI_FREQUENCY_DIALOG = 0x4476;  // station id text
// Also called RADIOSTATION_REQUEST_ERROR.
inline constexpr std::uint32_t RADIOSTATION_FREQ_RESULT = 0x4477;  // RADIOSTATION_REQUEST_MSG, 160
// Also called BSS_GROUP_ON, RADIO_GROUP_RECEIVE_ON.
inline constexpr std::uint32_t RETRANSLATION_GROUP1_ON = 0x4478;  // group report text
// Also called RTR_GROUP_ON, RADIO_GROUP_TRANSMIT_ON.
inline constexpr std::uint32_t RETRANSLATION_GROUP2_ON = 0x4479;  // group report text
// Also called BSS_GROUP_OFF, RADIO_GROUP_RECEIVE_OFF.
inline constexpr std::uint32_t RETRANSLATION_GROUP1_OFF = 0x447A;  // group report text
// Also called RTR_GROUP_OFF, RADIO_GROUP_TRANSMIT_OFF.
inline constexpr std::uint32_t RETRANSLATION_GROUP2_OFF = 0x447B;  // group report text
// Also called CALLBACK_MARK, AUTO_REDIAL_ON.
inline constexpr std::uint32_t AUTO_DIAL_ON = 0x447C;  // address text
// Also called CALLBACK_UNMARK, AUTO_REDIAL_OFF.
inline constexpr std::uint32_t AUTO_DIAL_OFF = 0x447D;  // address text, possibly empty
// Also called RADIOSTATION_SELECTED (here the name of 0x4475).
inline constexpr std::uint32_t RADIO_GROUP_STATION_SELECTED = 0x4480;  // RADIO_GROUP_SELECTION_MSG, 272
// Also called TX_GROUP_ON, RADIO_GROUP_TRANSMIT_PRESS.
inline constexpr std::uint32_t RADIO_GROUP2_BSS_ON = 0x4481;  // group report text
// Also called RX_GROUP_ON, RADIO_GROUP_RECEIVE_PRESS.
inline constexpr std::uint32_t RADIO_GROUP1_BSS_ON = 0x4482;  // group report text
// Also called TX_GROUP_OFF, RADIO_GROUP_TRANSMIT_RELEASE.
inline constexpr std::uint32_t RADIO_GROUP2_BSS_OFF = 0x4483;  // group report text
// Also called RX_GROUP_OFF, RADIO_GROUP_RECEIVE_RELEASE.
inline constexpr std::uint32_t RADIO_GROUP1_BSS_OFF = 0x4484;  // group report text
inline constexpr std::uint32_t EXTERNAL_LINE_BUSY_ON_HOST_2 = 0x4485;  // line id text
inline constexpr std::uint32_t EXTERNAL_LINE_FREE_ON_HOST_2 = 0x4486;  // line id text
inline constexpr std::uint32_t EXTERNAL_LINE_ON_HOST_LIST = 0x4487;  // line id text
inline constexpr std::uint32_t LINE_STATE_CHANGED = 0x4488;  // NAME_STATE_MSG, 160
inline constexpr std::uint32_t CANCEL_KEY_PRESSED = 0x4489;  // none
inline constexpr std::uint32_t PTT_PEDAL_DOWN = 0x448A;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t PTT_PEDAL_UP = 0x448B;  // USER_REQUEST_MSG, 1320
// The main window's own button error timer: its notifier posts each tick to the window's queue.
inline constexpr std::uint32_t BUTTON_ERROR_TICK = 0x44F0;  // u32 schedule of the timer

// Link thread (0x54xx): requests and events for the call engine.
inline constexpr std::uint32_t USER_CALL_BEGIN = 0x5402;  // USER_REQUEST_MSG, 1320, data
inline constexpr std::uint32_t USER_CALL_END = 0x5403;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t ENDPOINT_CONNECTION_ESTABLISHED = 0x5404;  // CONNECTION_ESTABLISHED_PROPERTY_MSG, 2408
inline constexpr std::uint32_t ENDPOINT_CONNECTION_CLEARED = 0x5405;  // CONNECTION_CLEARED_PROPERTY_MSG, 2560
inline constexpr std::uint32_t ENDPOINT_INCOMING_CALL = 0x5407;  // INCOMING_CALL_PROPERTY_MSG, 1344
inline constexpr std::uint32_t ENDPOINT_CONNECTION_CLEARED_2 = 0x5408;  // CONNECTION_CLEARED_PROPERTY_MSG, 2560
inline constexpr std::uint32_t FUNCTION_KEY_3 = 0x5409;  // none
inline constexpr std::uint32_t CANCEL_KEY_IDLE = 0x540A;  // none
// Also called INCOMING_CALL_SET_BUTTON.
inline constexpr std::uint32_t ATTACH_BUTTON_TO_CALL = 0x540B;  // BUTTON_ATTACH_MSG, 2408
inline constexpr std::uint32_t ATTACH_BUTTON_TO_CALL_2 = 0x540C;  // BUTTON_ATTACH_MSG, 2408
inline constexpr std::uint32_t USER_HOLD = 0x540D;  // none
inline constexpr std::uint32_t CONNECTION_ALERTING = 0x540F;  // ALERTING_PROPERTY_MSG, 1472
inline constexpr std::uint32_t CONNECTION_REMOTE_HOLD = 0x5410;  // TOKEN_STAMP_MSG, 144
inline constexpr std::uint32_t CONNECTION_REMOTE_RETRIEVE = 0x5411;  // TOKEN_STAMP_MSG, 144
inline constexpr std::uint32_t FUNCTION_KEY_2 = 0x5412;  // none
inline constexpr std::uint32_t INFO_MESSAGE_FORWARD = 0x5413;  // any
inline constexpr std::uint32_t ENDPOINT_TRANSFER_START = 0x5414;  // INCOMING_CALL_PROPERTY_MSG, 1344
inline constexpr std::uint32_t ENDPOINT_INCOMING_CALL_BEGIN = 0x5415;  // INCOMING_CALL_PROPERTY_MSG, 1344
inline constexpr std::uint32_t INTERFACE_LINE_INCOMING = 0x5416;  // INTERFACE_CHANNEL_MSG, 152
inline constexpr std::uint32_t INTERFACE_LINE_FREE = 0x5417;  // INTERFACE_CHANNEL_MSG, 152
inline constexpr std::uint32_t INTERFACE_LINE_BREAK = 0x5418;  // INTERFACE_CHANNEL_MSG, 152
inline constexpr std::uint32_t INTERFACE_LINE_BUSY = 0x5419;  // INTERFACE_CHANNEL_MSG, 152
// Also called INCOMING_CALL_ANSWER.
inline constexpr std::uint32_t DIALOG_CALL_REQUEST = 0x541A;  // BUTTON_ATTACH_MSG, 2408, data
inline constexpr std::uint32_t BUTTON_DOWN_OTHER_REQUEST = 0x541B;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t CONNECTION_SOUND_DEVICE_FAILED = 0x541D;  // SOUND_DEVICE_MSG, 280
inline constexpr std::uint32_t KEY_CLICK_SOUND = 0x541E;  // none
// Also called REFRESH_DEVICE_STATE.
inline constexpr std::uint32_t PLAY_ERROR_SOUND = 0x541F;  // none
inline constexpr std::uint32_t LINK_REQUEST_5420 = 0x5420;  // USER_REQUEST_MSG or none
inline constexpr std::uint32_t ENDPOINT_GROUP_FOLLOW_UP = 0x5421;  // CONNECTION_ESTABLISHED_PROPERTY_MSG, 2408
inline constexpr std::uint32_t LINK_REQUEST_5422 = 0x5422;  // none
inline constexpr std::uint32_t FUNCTION_6_ADDRESS = 0x5423;  // USER_REQUEST_MSG
inline constexpr std::uint32_t FUNCTION_KEY_7 = 0x5425;  // none
inline constexpr std::uint32_t CONNECTION_ESTABLISHED_NOTIFY = 0x5426;  // CONNECTION_ESTABLISHED_PROPERTY_MSG, 2408
// Also called ENDPOINT_CONFERENCE_JOIN_ESTABLISHED.
inline constexpr std::uint32_t ENDPOINT_ESTABLISHED_BUSY = 0x5427;  // CONNECTION_ESTABLISHED_PROPERTY_MSG, 2408
// Also called ENDPOINT_CONFERENCE_INVITE_ESTABLISHED.
inline constexpr std::uint32_t ENDPOINT_ESTABLISHED_2 = 0x5428;  // CONNECTION_ESTABLISHED_PROPERTY_MSG, 2408
// Also called ENDPOINT_CONFERENCE_INVITE_PTT_ESTABLISHED.
inline constexpr std::uint32_t ENDPOINT_ESTABLISHED_3 = 0x5429;  // CONNECTION_ESTABLISHED_PROPERTY_MSG, 2408
inline constexpr std::uint32_t FUNCTION_5_ADDRESS = 0x542B;  // USER_REQUEST_MSG, 1320, data
inline constexpr std::uint32_t ENDPOINT_INCOMING_QUEUED = 0x542C;  // INCOMING_CALL_PROPERTY_MSG, 1344
inline constexpr std::uint32_t FUNCTION_8_ADDRESS = 0x542D;  // USER_REQUEST_MSG, 1320, data
// Also called ENDPOINT_LISTENING_CALL_ACCEPTED.
inline constexpr std::uint32_t ENDPOINT_INCOMING_CALL_2 = 0x542E;  // INCOMING_CALL_PROPERTY_MSG, 1344
inline constexpr std::uint32_t CONNECTION_PROGRESS = 0x542F;  // CALL_PROGRESS_PROPERTY_MSG
inline constexpr std::uint32_t USER_GGS_CALL = 0x5431;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t USER_GGS_RELEASE = 0x5432;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t BUTTON_UP_OTHER_REQUEST = 0x5433;  // USER_REQUEST_MSG, 1320
inline constexpr std::uint32_t INCOMING_QUEUE_ANSWER = 0x5434;  // text
inline constexpr std::uint32_t INCOMING_QUEUE_HANGUP = 0x5435;  // text
inline constexpr std::uint32_t SET_RECEIVE_DEVICE = 0x5436;  // text
inline constexpr std::uint32_t SET_TRANSMIT_DEVICE = 0x5437;  // text
// Also called SET_INTERCOM_RECEIVE_DEVICE.
inline constexpr std::uint32_t INTERNAL_RECEIVE_MODE_CHANGED = 0x5438;  // none
// Also called SET_INTERCOM_TRANSMIT_DEVICE.
inline constexpr std::uint32_t INTERNAL_TRANSMIT_MODE_CHANGED = 0x5439;  // none
inline constexpr std::uint32_t PTT_PEDAL_CONFIG_ON = 0x543A;  // any
inline constexpr std::uint32_t PTT_PEDAL_CONFIG_OFF = 0x543B;  // any
inline constexpr std::uint32_t FOOT_PEDAL_DOWN = 0x543C;  // none
inline constexpr std::uint32_t FOOT_PEDAL_UP = 0x543D;  // none
inline constexpr std::uint32_t FORWARDING_CANCEL = 0x543E;  // none
inline constexpr std::uint32_t FORWARDING_ADDRESS = 0x543F;  // USER_REQUEST_MSG
inline constexpr std::uint32_t FUNCTION_26_ADDRESS = 0x5440;  // USER_REQUEST_MSG
inline constexpr std::uint32_t FUNCTION_27_ADDRESS = 0x5441;  // USER_REQUEST_MSG
inline constexpr std::uint32_t FUNCTION_26_CANCEL = 0x5442;  // USER_REQUEST_MSG
inline constexpr std::uint32_t FUNCTION_27_CANCEL = 0x5443;  // USER_REQUEST_MSG
inline constexpr std::uint32_t ENDPOINT_CALL_FORWARDED = 0x5444;  // FORWARD_CALL_PROPERTY_MSG
inline constexpr std::uint32_t CONNECTION_FORWARD_CALL = 0x5445;  // FORWARD_CALL_PROPERTY_MSG
inline constexpr std::uint32_t CONNECTION_FORWARD_CALL_2 = 0x5446;  // FORWARD_CALL_PROPERTY_MSG, 784
inline constexpr std::uint32_t CHECK_AUDIO_MODES = 0x5447;  // none
inline constexpr std::uint32_t USER_INPUT = 0x5448;  // text
// Also called ENDPOINT_AUTO_ANSWER.
inline constexpr std::uint32_t TIMING_MARK = 0x5449;  // none
inline constexpr std::uint32_t CONNECTION_AUDIO_OPEN = 0x544A;  // none
// Also called ENDPOINT_REMOTE_INCOMING_CALL.
inline constexpr std::uint32_t TIMING_MARK_2 = 0x544B;  // none
// Also called ENDPOINT_SWITCHED_CALL_ESTABLISHED.
inline constexpr std::uint32_t CONNECTION_SWITCHED = 0x544C;  // CONNECTION_ESTABLISHED_PROPERTY_MSG
inline constexpr std::uint32_t OUTGOING_INTRUSION_REFUSED = 0x544D;  // CONNECTION_ESTABLISHED_PROPERTY_MSG
inline constexpr std::uint32_t REGISTRY_FLUSH_REQUEST = 0x544E;  // none
inline constexpr std::uint32_t REGISTRY_FLUSH = 0x544F;  // none
inline constexpr std::uint32_t TERMINAL_UP_TIME_TICK = 0x5450;  // none
inline constexpr std::uint32_t DEVICE_COMMAND_REQUEST = 0x5451;  // INTERFACE_CHANNEL_MSG
inline constexpr std::uint32_t DEVICE_COMMAND_REQUEST_2 = 0x5452;  // INTERFACE_CHANNEL_MSG
inline constexpr std::uint32_t USER_REVERSE_MUTE_ON = 0x5455;  // none
inline constexpr std::uint32_t USER_REVERSE_MUTE_OFF = 0x5456;  // none
inline constexpr std::uint32_t CONNECTION_TOKEN_PAIR = 0x5457;  // TOKEN_PAIR_MSG
inline constexpr std::uint32_t HOLD_CONFERENCE_CALL = 0x5458;  // TOKEN_STAMP_MSG
inline constexpr std::uint32_t RETRIEVE_CONFERENCE_CALL = 0x5459;  // TOKEN_STAMP_MSG
inline constexpr std::uint32_t EXTERNAL_LINE_BUSY_HOST = 0x545A;  // NAME_STATE_MSG
inline constexpr std::uint32_t EXTERNAL_LINE_FREE_HOST = 0x545B;  // NAME_STATE_MSG
inline constexpr std::uint32_t DIALOG_ACK = 0x545C;  // 32-bit seconds
inline constexpr std::uint32_t REFRESH_CALL_STATE = 0x5463;  // none
inline constexpr std::uint32_t INTERFACE_RADIOSTATION_BUSY_EVENT = 0x5464;  // INTERFACE_CHANNEL_MSG
inline constexpr std::uint32_t INTERFACE_RADIOSTATION_FREE_EVENT = 0x5465;  // INTERFACE_CHANNEL_MSG
inline constexpr std::uint32_t START_SWITCH_BLOCKED_SOUND = 0x5466;  // none
inline constexpr std::uint32_t USER_RECORDING_ON = 0x5467;  // none
inline constexpr std::uint32_t USER_RECORDING_OFF = 0x5468;  // none
inline constexpr std::uint32_t FUNCTION_KEY_16_DOWN = 0x5469;  // 32-bit button id
inline constexpr std::uint32_t FUNCTION_KEY_16_UP = 0x546A;  // 32-bit button id
inline constexpr std::uint32_t USER_PLAY_RECORDED_FILE = 0x546B;  // 32-bit
inline constexpr std::uint32_t USER_STOP_RECORDED_FILE = 0x546C;  // 32-bit
inline constexpr std::uint32_t LISTENING_MIXER_EVENT = 0x546D;  // 32-bit
inline constexpr std::uint32_t FUNCTION_19_ADDRESS = 0x546E;  // USER_REQUEST_MSG
inline constexpr std::uint32_t FUNCTION_19_CANCEL = 0x546F;  // USER_REQUEST_MSG
inline constexpr std::uint32_t SQUELCH_ON = 0x5470;  // RADIO_RECEIVE_MSG
inline constexpr std::uint32_t SQUELCH_OFF = 0x5471;  // RADIO_RECEIVE_MSG
inline constexpr std::uint32_t RADIOSTATION_CONFIG_APPLY = 0x5472;  // text: radio station id
inline constexpr std::uint32_t FUNCTION_KEY_20_DOWN = 0x5473;  // 32-bit
inline constexpr std::uint32_t FUNCTION_KEY_20_UP = 0x5474;  // 32-bit
inline constexpr std::uint32_t CALL_INTRUSION_TIMEOUT = 0x5475;  // address text
inline constexpr std::uint32_t CALL_INTRUSION_ERROR = 0x5477;  // address text
inline constexpr std::uint32_t CALL_INTRUSION_IMPENDING = 0x5478;  // address text
inline constexpr std::uint32_t CALL_INTRUSION_FORCE_RELEASED = 0x5479;  // address text
inline constexpr std::uint32_t FUNCTION_21_ADDRESS = 0x547A;  // USER_REQUEST_MSG, 1320, data
inline constexpr std::uint32_t CALL_INTRUSION_DENIED = 0x547B;  // address text
inline constexpr std::uint32_t CALL_INTRUSION_ALLOWED = 0x547C;  // address text
inline constexpr std::uint32_t CALL_INTRUSION_IMPENDING_NO_TEXT = 0x547D;  // address text
inline constexpr std::uint32_t USER_SELECT_RADIOSTATION = 0x547E;  // USER_REQUEST_MSG
inline constexpr std::uint32_t USER_FREQUENCY_CHANGE = 0x547F;  // USER_REQUEST_MSG
inline constexpr std::uint32_t RADIOSTATION_FREQ_REQUEST = 0x5480;  // RADIOSTATION_REQUEST_MSG
inline constexpr std::uint32_t RADIOSTATION_REQUEST_RESULT = 0x5481;  // RADIOSTATION_REQUEST_MSG
inline constexpr std::uint32_t RADIOSTATION_FREQ_CHANGED_HOST = 0x5482;  // RADIOSTATION_REQUEST_MSG
inline constexpr std::uint32_t FUNCTION_24_ADDRESS = 0x5483;  // USER_REQUEST_MSG
inline constexpr std::uint32_t FUNCTION_24_CANCEL = 0x5484;  // USER_REQUEST_MSG
inline constexpr std::uint32_t AUTOHUNTING_NEXT = 0x5485;  // none
inline constexpr std::uint32_t LINE_STATE_1_UP = 0x5486;  // LINE_STATUS_MSG
inline constexpr std::uint32_t LINE_STATE_1_DOWN = 0x5487;  // LINE_STATUS_MSG
inline constexpr std::uint32_t LINE_STATE_2_UP = 0x5488;  // LINE_STATUS_MSG
inline constexpr std::uint32_t LINE_STATE_2_DOWN = 0x5489;  // LINE_STATUS_MSG
inline constexpr std::uint32_t LINE_RADIOSTATION_UP = 0x548A;  // LINE_STATUS_MSG
inline constexpr std::uint32_t LINE_RADIOSTATION_DOWN = 0x548B;  // LINE_STATUS_MSG
inline constexpr std::uint32_t LINE_RADIOSTATION_STATE = 0x548C;  // 160-byte record
inline constexpr std::uint32_t EXTERNAL_LINE_BUSY_HOST_2 = 0x548D;  // NAME_STATE_MSG
inline constexpr std::uint32_t EXTERNAL_LINE_FREE_HOST_2 = 0x548E;  // NAME_STATE_MSG
inline constexpr std::uint32_t LOCAL_FREE_SENT = 0x548F;  // none
inline constexpr std::uint32_t LOCAL_BUSY_SENT = 0x5490;  // none
inline constexpr std::uint32_t LINE_STATE_3_UP = 0x5491;  // LINE_STATUS_MSG
inline constexpr std::uint32_t LINE_STATE_3_DOWN = 0x5492;  // LINE_STATUS_MSG
inline constexpr std::uint32_t GGS_STATE_1 = 0x5493;  // TERMINAL_STATE_MSG
inline constexpr std::uint32_t GGS_STATE_2 = 0x5494;  // TERMINAL_STATE_MSG
inline constexpr std::uint32_t GGS_STATE_3 = 0x5495;  // TERMINAL_STATE_MSG
inline constexpr std::uint32_t GGS_STATE_4 = 0x5496;  // TERMINAL_STATE_MSG
inline constexpr std::uint32_t GGS_STATE_5 = 0x5497;  // TERMINAL_STATE_MSG
inline constexpr std::uint32_t GGS_STATE_6 = 0x5498;  // TERMINAL_STATE_MSG
inline constexpr std::uint32_t GGS_LINE_STATE = 0x5499;  // 160-byte record
inline constexpr std::uint32_t PLAY_SOUND_SIGNAL = 0x549A;  // 32-bit signal kind 1..10

// USB device monitor, control and sound threads, listening mixer (0x74xx).
inline constexpr std::uint32_t USB_MONITOR_TICK = 0x7401;  // none
inline constexpr std::uint32_t USB_CHANNEL_PRESS = 0x7403;  // INTERFACE_CHANNEL_MSG, 152
inline constexpr std::uint32_t USB_CHANNEL_RELEASE = 0x7404;  // INTERFACE_CHANNEL_MSG, 152
inline constexpr std::uint32_t USB_SOUND_THREAD_STOPPED = 0x7407;  // ADDRESS_MSG, or the device name text
inline constexpr std::uint32_t USB_SOUND_THREAD_STARTED = 0x7408;  // ADDRESS_MSG
inline constexpr std::uint32_t USB_DEVICE_DETACH = 0x7409;  // ADDRESS_MSG
inline constexpr std::uint32_t USB_DEVICE_ATTACH = 0x740A;  // ADDRESS_MSG
// Also called USB_LINE_TIMER_START.
inline constexpr std::uint32_t USB_CARRIER_TEST_START = 0x740F;  // INTERFACE_CHANNEL_MSG, 152
inline constexpr std::uint32_t USB_LINE_FREE = 0x7410;  // INTERFACE_CHANNEL_MSG, 152
inline constexpr std::uint32_t USB_STATISTIC = 0x7411;  // USB_STATISTIC_MSG, 4312
inline constexpr std::uint32_t MONITOR_FUNCTION_KEY_16_DOWN = 0x741A;  // 32-bit value
inline constexpr std::uint32_t MONITOR_FUNCTION_KEY_16_UP = 0x741B;  // none
inline constexpr std::uint32_t LISTENING_MIXER_WRITE = 0x741C;  // none
inline constexpr std::uint32_t PTT_DOWN = 0x741D;  // device name text
inline constexpr std::uint32_t PTT_UP = 0x741E;  // device name text
inline constexpr std::uint32_t USB_RADIOSTATION_VOLUME = 0x741F;  // RADIOSTATION_VOLUME_MSG, 160
inline constexpr std::uint32_t USB_SET_VOLUME = 0x7420;  // any
inline constexpr std::uint32_t INSTRUCTOR_PTT_DOWN = 0x7423;  // device name text
inline constexpr std::uint32_t INSTRUCTOR_PTT_UP = 0x7424;  // device name text
// Also called USB_BSS_COMMAND.
inline constexpr std::uint32_t USB_STATION_VOTING = 0x7425;  // BSS_COMMAND_MSG, 280
inline constexpr std::uint32_t USB_INIT_PELVAR = 0x7426;  // none
inline constexpr std::uint32_t USB_LINE_STATUS = 0x7427;  // LINE_STATUS_MSG, 176
inline constexpr std::uint32_t USB_TERMINAL_STATE = 0x7428;  // TERMINAL_STATE_MSG, 160

// Notify thread (0x84xx): commands to it, and the peer events it reports with the same numbers.
inline constexpr std::uint32_t NOTIFY_SEND_STATE = 0x8401;  // none
inline constexpr std::uint32_t HOST_LOST = 0x8403;  // HOST_STATE_MSG
inline constexpr std::uint32_t HOST_STATE_UPDATE = 0x8404;  // HOST_STATE_MSG
inline constexpr std::uint32_t TERMINAL_BUSY = 0x8405;  // none to the notify thread; HOST_STATE_MSG from it
inline constexpr std::uint32_t TERMINAL_FREE = 0x8406;  // none to the notify thread; HOST_STATE_MSG from it
inline constexpr std::uint32_t NOTIFY_CLEAR_PEERS = 0x8407;  // none
inline constexpr std::uint32_t RADIOSTATION_DOWN = 0x8408;  // station id text to it; NAME_STATE_MSG from it
inline constexpr std::uint32_t RADIOSTATION_UP = 0x8409;  // station id text to it; NAME_STATE_MSG from it
inline constexpr std::uint32_t NOTIFY_UPDATE_HOST_STATE = 0x840A;  // address text
inline constexpr std::uint32_t NOTIFY_STATE_6 = 0x840B;  // address text
inline constexpr std::uint32_t NOTIFY_STATE_7 = 0x840C;  // none
inline constexpr std::uint32_t NOTIFY_EXT_LINE_BUSY = 0x840D;  // line prefix text
inline constexpr std::uint32_t NOTIFY_EXT_LINE_FREE = 0x840E;  // line prefix text
inline constexpr std::uint32_t NOTIFY_SQUELCH_ON = 0x840F;  // RADIO_RECEIVE_MSG, 152
inline constexpr std::uint32_t NOTIFY_SQUELCH_OFF = 0x8410;  // RADIO_RECEIVE_MSG, 152
inline constexpr std::uint32_t NOTIFY_RECEIVER_ON = 0x8411;  // station id text
inline constexpr std::uint32_t NOTIFY_RECEIVER_OFF = 0x8412;  // station id text
inline constexpr std::uint32_t NOTIFY_TRANSMIT_CHANNEL_ON = 0x8413;  // station id text
inline constexpr std::uint32_t NOTIFY_TRANSMIT_CHANNEL_OFF = 0x8414;  // station id text
inline constexpr std::uint32_t NOTIFY_FREQ_CHANGED = 0x8415;  // RADIOSTATION_REQUEST_MSG, 160

// Best-signal voters of the radio groups (0x94xx).
// Also called BSS_SELECTED.
inline constexpr std::uint32_t BSS_DEVICE_LEVELS = 0x9401;  // BSS_RESULT_MSG, 96
inline constexpr std::uint32_t BSS_SELECTION = 0x9402;  // BSS_SELECTION_MSG, 1540

}  // namespace foundation
