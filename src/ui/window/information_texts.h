// ui/window/information_texts.h - The main window's own information texts. Each fixes the types of its
// arguments; the first is always a time text.
#pragma once

#include "foundation/info_message.h"

#include <string_view>

namespace ui::texts {

using foundation::InfoText;
using Str = std::string_view;

// After the time come the party, the reason and the duration. All four have the same type, so
// swapped arguments still compile and only the order at the call keeps the text right.
inline constexpr InfoText<Str, Str, Str, Str> kConnectionReleased{
    "{}\nРазъединение соединения\nАбонент: {}\nПричина: {}\nПродолжительность: {}\n\n"};
inline constexpr InfoText<Str, Str> kOutgoingCall{"{}\nИсходящий вызов\nАбонент: {}\n\n"};
inline constexpr InfoText<Str, Str> kIncomingCall{"{}\nВходящий вызов\nАбонент: {}\n\n"};
inline constexpr InfoText<Str, Str> kConnectionEstablished{"{}\nСоединение установлено\nАбонент: {}\n\n"};
inline constexpr InfoText<Str, Str> kListeningOn{"{}\nВключен режим прослушивания\nАбонент: {}\n\n"};
inline constexpr InfoText<Str, Str> kPartyJoinedConference{"{}\nПодключение абонента к конференции\nАбонент:{}\n\n"};
// The quotes belong to the text, so the name is passed without them.
inline constexpr InfoText<Str, Str> kConferenceCreated{"{}\nКонференция '{}' создана\n\n"};
// The channel number is padded to two digits: 5 shows as "05", 123 stays "123". Being an int, it
// cannot be swapped unnoticed with the device name.
inline constexpr InfoText<Str, int, Str> kCarrierLost{"{}\nНесущая потеряна\nНомер канала:{:02}\nУстройство:{}\n\n"};
// The duration comes before the party here, the reverse of kConnectionReleased.
inline constexpr InfoText<Str, Str, Str> kListeningOff{
    "{}\nВыключен режим прослушивания\nПродолжительность: {}\nАбонент: {}\n\n"};
inline constexpr InfoText<Str, Str> kReceiverOn{"{}\nУправление р/к: {}\nПриемник включен\n\n"};
inline constexpr InfoText<Str, Str> kReceiverOff{"{}\nУправление р/к: {}\nПриемник выключен\n\n"};
inline constexpr InfoText<Str, Str> kTransmitterOn{"{}\nУправление р/к: {}\nПередатчик включен\n\n"};
inline constexpr InfoText<Str, Str> kTransmitterOff{"{}\nУправление р/к: {}\nПередатчик выключен\n\n"};
inline constexpr InfoText<Str, Str> kJoinedConference{"{}\nПодключение к конференции\nАбонент:{}\n\n"};
// The second argument follows "на" and the third names the "Р/С"; kSquelchOff takes them in the
// same order.
inline constexpr InfoText<Str, Str, Str> kSquelchOn{"{}\nВКЛ шумоподавителя на {}\nР/С:{}\n\n"};
inline constexpr InfoText<Str, Str, Str> kSquelchOff{"{}\nВЫКЛ шумоподавителя на {}\nР/С:{}\n\n"};
inline constexpr InfoText<Str, Str> kPttOn{"{}\nУправление р/к: {}\nТангента включена\n\n"};
// The duration comes last, after the party, unlike in kListeningOff.
inline constexpr InfoText<Str, Str, Str> kPttOff{
    "{}\nУправление р/к: {}\nТангента выключена\nПродолжительность: {}\n\n"};
// Takes the time alone, as does its counterpart below.
inline constexpr InfoText<Str> kAdditionalHeadsetOn{"{}\nПодключена дополнительная гарнитура\n\n"};
inline constexpr InfoText<Str> kAdditionalHeadsetOff{"{}\nДополнительная гарнитура отключена\n\n"};

}  // namespace ui::texts
