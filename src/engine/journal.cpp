// engine/journal.cpp - The engine's journal texts, as the operators know them.
#include "engine/journal.h"

#include "foundation/globals.h"
#include "foundation/info_message.h"
#include "platform/trace.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace engine {
namespace {

// The placeholders are a contract with the callers of PostInfoString: number, order and type of
// the arguments must fit the text. Text 247, for example, takes a time, an interface number for %d
// and a device name. The ids have gaps, such as 154. The array size must follow the number of
// entries: one too many does not compile, while one too few leaves a last entry with id 0 and an
// empty text.
constexpr std::array<std::pair<int, std::string_view>, 55> kJournalTexts = {{
    {149, "Gatekeeper refused to allow the listening port."},
    {150, "Gatekeeper already has alias registered."},
    {151, "Gatekeeper security denial, check password and the PC time and date."},
    {152, "Gatekeeper rejected registration with reason code %u."},
    {153, "%s\nНе найден контроллер зоны\nТерминал заблокирован\n\n"},
    {155, "%s\nНе найден контроллер зоны (%s)\n\n"},
    {156, "%s\nНе найден контроллер зоны\nИдентификатор:%s(%s)\n\n"},
    {157, "Gatekeeper transport failure."},
    {158, "Debiting from account balance %s"},
    {159, "Crediting to account balance %s"},
    {160, "Unregistering from gatekeeper\n%s\n"},
    {161, "%s\nТерминал зарегистрирован на контроллере зоны:%s\n"},
    {167, "%s\nОбнаружено отключение МС:\n%s\n\n"},
    {168, "%s\nОбнаружено подключение МС:\n%s\n\n"},
    {177, "%s\nЗапрос на подключение к конференции не выполнен:\nконференция отсутсвует\nАбонент:%s\n\n"},
    {179, "%s\nОбнаружено подключение разгов. прибора:\n%s\n\n"},
    {180, "%s\nОбнаружено отключение разгов. прибора:\n%s\n\n"},
    {185, "%s\nПодключена ножная тангента"},
    {186, "%s\nОтключена ножная тангента"},
    {187, "%s\nВходящий вызов. Абонент: %s\nПереадресован на абонента: %s\n\n"},
    {189, "%s\nПереадресация исходящего вызова\nАбонент: %s\n\n"},
    {190, "%s\nОшибка переадресации.\nАбонент:%s\n\n"},
    {192, "%s\nЗапрос на подключение абонента к конференции\nНЕ ВЫПОЛНЕН: отсутсвует конференция\n\n"},
    {197, "%s\nОшибка переадресации\nОбратная переадресация  невозможна\n\n"},
    {203, "%s\nОтмена исходящего прерывания - недостаточный приоритет\nАбонент: %s\n\n"},
    {204, "%s\nПереключение соединения\nПереключаемый абонент: %s\nВызываемый абонент: %s\n\n"},
    {205, "%s\nОтмена входящего вызова\n  Нет кнопки или она выключена\n  Линия: %d\n  Устройство: %s\n\n"},
    {210, "%s\nВведена ошибочная команда\n\n"},
    {212, "%s\nПереадресация включена\nАбонент:%s\n\n"},
    {213, "%s\nПереадресация выключена\nАбонент:%s\n\n"},
    {225, "%s\nОтмена входящего прерывания - недостаточный приоритет\nАбонент: %s\n\n"},
    {226, "%s\nВходящее прерывание\nАбонент: %s\n\n"},
    {227, "%s\nПрерывание соединения\nАбонент: %s\n\n"},
    {228, "%s\nПрерывание соединения выполнено\nАбонент: %s\n\n"},
    {229, "%s\nИсходящее прерывание соединения\nАбонент: %s\n\n"},
    {230, "%s\nУправление р/к: %s\nУстановлена частота: %s\n\n"},
    {231, "%s\nУправление р/к: %s\nОшибка перестройки частоты\n\n"},
    {232, "%s\nУправление р/к: %s\nТекущая частота  р/к: %s\n\n"},
    {233, "%s\nУправление р/к: %s\nОшибка получения текущей частоты р/к\n\n"},
    {234, "%s\nУправление р/к: %s\nСостояние : НОРМА\n\n"},
    {235, "%s\nУправление р/к: %s\nСостояние : ОТКАЗ\n\n"},
    {238, "%s\nИнтерфейс р/с %s : ОТКАЗ\n\n"},
    {239, "%s\nИнтерфейс р/с %s : НОРМА\n\n"},
    {240, "%s\nКонтроллер блока ДОНС (%s) : НОРМА\n\n"},
    {241, "%s\nКонтроллер блока ДОНС (%s) : ОТКАЗ\n\n"},
    {242, "%s\nМодуль определения качества сигнала блока ДОНС (%s) : ОТКАЗ\n\n"},
    {243, "%s\nМодуль определения качества сигнала блока ДОНС (%s) : НОРМА\n\n"},
    {244, "%s\nМодуль микширования блока ДОНС (%s) : НОРМА\n\n"},
    {245, "%s\nМодуль микширования блока ДОНС (%s) : ОТКАЗ\n\n"},
    {246, "%s\nИнтерфейс №%d блока ГГС (%s) : ОТКАЗ\n\n"},
    {247, "%s\nИнтерфейс №%d блока ГГС (%s) : НОРМА\n\n"},
    {248, "%s\nКонтроллер блока ГГС (%s) : НОРМА\n\n"},
    {249, "%s\nКонтроллер блока ГГС (%s) : ОТКАЗ\n\n"},
    {250, "%s\nМодуль общих сервисов ГГС (%s) : НОРМА\n\n"},
    {251, "%s\nМодуль общих сервисов ГГС (%s) : ОТКАЗ\n\n"},
}};

}  // namespace

std::string_view JournalText(int id) {
  // A linear search by id, so the order of the table does not matter for finding a text. The
  // returned view points into a string literal and stays valid for the whole run. PostInfoString
  // takes an empty view as an unknown id, so an entry with an empty text would be reported as
  // unknown.
  const auto it = std::find_if(kJournalTexts.begin(), kJournalTexts.end(), [id](const auto& e) { return e.first == id; });
  return it == kJournalTexts.end() ? std::string_view{} : it->second;
}

// PostInfoString in the header ends here after formatting. Journal strings therefore skip the
// console output that PostInfoMessage adds in test mode.
void PostInfoText(foundation::Queue& dialogQueue, const std::string& text) {
  foundation::PostInfoMessage(dialogQueue, text);
}

void PostInfoMessage(foundation::Queue& dialogQueue, const std::string& text) {
  PostInfoText(dialogQueue, text);
  if (foundation::g_bTerminalTestMode.load() != 0) {
    // The text goes out as data and not as a format, so a percent sign in it is harmless. fputs
    // adds no line break; the text has to bring its own. The flush makes it appear at once even
    // when the output goes to a pipe or a file and is buffered.
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
}

// Both failures of PostInfoString end here: an id without a text, and a format_error, whose own
// message becomes the reason. Neither reaches the operator, so this trace line is the sign to look
// for when a journal line is absent.
void PostInfoStringFailed(int id, std::string_view reason) {
  CTRACE(1, "PostInfoString: journal text {} not posted: {}", id, reason);
}

}  // namespace engine
