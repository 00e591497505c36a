/*
 * Fills a copy of the link thread's sound settings from the configuration and, when a page is
 * given, builds a web form showing the same values. A small helper has one method for each kind of
 * key: text, switch or number. A call names the key, the settings member it fills and the field's
 * title, so a single line ties the three together. The calls run top to bottom, and their order is
 * the order of the fields on the page. The finished copy goes back to the link thread in one call
 * at the end.
 */
#include "engine/sounds_parameters.h"

#include "engine/link_thread.h"

#include <string>

namespace engine {

namespace {

constexpr int kFileFieldWidth = 80;
constexpr const char* kMilliseconds = "мсек";

/// Adds the fields in form order while it fills the settings.
class SoundsForm {
public:
  // Keeps references to the configuration and the settings, so both must outlive the form; here
  // all of them live inside one function call.
  SoundsForm(const platform::Config& sounds, WebFormPort* page, LinkSoundSettings& settings)
      : m_sounds(sounds), m_page(page), m_settings(settings) {}

  // A missing key gives an empty name, which replaces whatever name the settings held before. The
  // field is built from the stored member, so the page and the link thread get the same text.
  void file(const char* key, std::string LinkSoundSettings::*member, const char* title) {
    m_settings.*member = m_sounds.getString(key, "");
    if (m_page) m_page->AddStringField(key, title, kFileFieldWidth, m_settings.*member);
  }
  // The settings keep the switch as an int, so the boolean is stored as 1 or 0 while the page gets
  // the boolean itself.
  void enable(const char* key, int LinkSoundSettings::*member, bool def, const char* title) {
    const bool on = m_sounds.getBoolean(key, def);
    m_settings.*member = on ? 1 : 0;
    if (m_page) m_page->AddBooleanField(key, title, on);
  }
  // The minimum and maximum are handed to the page field only; the number goes into the settings
  // as it was read. With no key stored, RingInSoundPeriod becomes 4000 and its field allows 0 to
  // 10000.
  void period(const char* key, int LinkSoundSettings::*member, int def, int minimum, int maximum, const char* title) {
    m_settings.*member = m_sounds.getInteger(key, def);
    if (m_page) m_page->AddIntegerField(key, title, minimum, maximum, m_settings.*member, kMilliseconds);
  }

private:
  const platform::Config& m_sounds;
  WebFormPort* m_page;
  LinkSoundSettings& m_settings;
};

}  // namespace

bool BuildSoundsParametersPage(CLinkThread* link, const platform::Config& sounds, WebFormPort* page) {
  if (link == nullptr) return true;
  using S = LinkSoundSettings;
  // Starting from the current settings keeps the value of any member that no call below fills.
  S settings = link->GetSoundSettings();
  SoundsForm form(sounds, page, settings);
  // The first and fourth titles begin with a Latin C, as the form has always shown them.
  form.file("ClickSoundFile", &S::ClickSoundFile, "Cигнал ПОДТВЕРЖДЕНИЕ НАЖАТИЯ КНОПКИ");
  form.enable("EnableClickSoundFile", &S::EnableClickSoundFile, false, "Включить сигнал ПОДТВЕРЖДЕНИЕ НАЖАТИЯ КНОПКИ");
  form.enable("EnableBuzzerSoundFile", &S::EnableBuzzerSoundFile, true, "Включить сигнал ЗУММЕР");
  form.file("RingInSoundFile", &S::RingInSoundFile, "Cигнал ВЫЗОВ");
  form.enable("EnableRingInSoundFile", &S::EnableRingInSoundFile, true, "Включить сигнал ВЫЗОВ");
  form.period("RingInSoundPeriod", &S::RingInSoundPeriod, 4000, 0, 10000, "Период сигнала ВЫЗОВ");
  form.file("RingOutSoundFile", &S::RingOutSoundFile, "Сигнал КОНТРОЛЬ ПОСЫЛКИ ВЫЗОВА");
  form.enable("EnableRingOutSoundFile", &S::EnableRingOutSoundFile, true, "Включить сигнал КОНТРОЛЬ ПОСЫЛКИ ВЫЗОВА");
  form.period("RingOutSoundPeriod", &S::RingOutSoundPeriod, 4000, 0, 10000, "Период сигнала КОНТРОЛЬ ПОСЫЛКИ ВЫЗОВА");
  form.file("BusySoundFile", &S::BusySoundFile, "Сигнал ЗАНЯТО");
  form.enable("EnableBusySoundFile", &S::EnableBusySoundFile, true, "Включить сигнал ЗАНЯТО");
  form.period("BusySoundPeriod", &S::BusySoundPeriod, 1000, 0, 10000, "Период сигнала ЗАНЯТО");
  form.file("HeldSoundFile", &S::HeldSoundFile, "Сигнал УДЕРЖАНИЕ");
  form.enable("EnableHeldSoundFile", &S::EnableHeldSoundFile, true, "Включить сигнал УДЕРЖАНИЕ");
  form.period("HeldSoundPeriod", &S::HeldSoundPeriod, 4000, 0, 65000, "Период сигнала УДЕРЖАНИЕ");
  form.file("ErrorSoundFile", &S::ErrorSoundFile, "Сигнал ОШИБОЧНОЕ ДЕЙСТВИЕ");
  form.enable("EnableErrorSoundFile", &S::EnableErrorSoundFile, true, "Включить сигнал ОШИБОЧНОЕ ДЕЙСТВИЕ");
  // The default here equals the minimum, 125, so an unset period starts at the shortest value its
  // field allows.
  form.period("ErrorSoundPeriod", &S::ErrorSoundPeriod, 125, 125, 1000, "Период сигнала ОШИБОЧНОЕ ДЕЙСТВИЕ");
  // The key is looked up by this exact spelling, so changing the string would read a different key
  // and fall back to the default.
  form.file("UreachebleSoundFile", &S::UreachebleSoundFile, "Сигнал ОБСЛУЖИВАНИЕ НЕВОЗМОЖНО");
  form.enable("EnableUreachebleSoundFile", &S::EnableUreachebleSoundFile, true,
              "Включить сигнал ОБСЛУЖИВАНИЕ НЕВОЗМОЖНО");
  form.period("UreachebleSoundPeriod", &S::UreachebleSoundPeriod, 500, 0, 5000,
              "Период сигнала ОБСЛУЖИВАНИЕ НЕВОЗМОЖНО");
  form.file("BlockedSoundFile", &S::BlockedSoundFile, "Сигнал ТАНГЕНТА ЗАБЛОКИРОВАНА");
  form.enable("EnableBlockedSoundFile", &S::EnableBlockedSoundFile, true, "Включить сигнал ТАНГЕНТА ЗАБЛОКИРОВАНА");
  form.period("BlockedSoundFilePeriod", &S::BlockedSoundFilePeriod, 50, 50, 1000,
              "Период сигнала ТАНГЕНТА ЗАБЛОКИРОВАНА");
  form.file("OverloadSoundFile", &S::OverloadSoundFile, "Сигнал ПЕРЕГРУЗКА НАПРАВЛЕНИЯ");
  form.enable("EnableOverloadSoundFile", &S::EnableOverloadSoundFile, true, "Включить сигнал ПЕРЕГРУЗКА НАПРАВЛЕНИЯ");
  form.period("OverloadSoundPeriod", &S::OverloadSoundPeriod, 500, 0, 5000, "Период сигнала ПЕРЕГРУЗКА НАПРАВЛЕНИЯ");
  form.file("UrgentCallSoundFile", &S::UrgentCallSoundFile, "Сигнал ЭКСТРЕННЫЙ ВЫЗОВ");
  form.enable("EnableUrgentCallSoundFile", &S::EnableUrgentCallSoundFile, true, "Включить сигнал ЭКСТРЕННЫЙ ВЫЗОВ");
  form.period("UrgentCallSoundPeriod", &S::UrgentCallSoundPeriod, 100, 100, 1000, "Период сигнала ЭКСТРЕННЫЙ ВЫЗОВ");
  // Handed over once, after the last key, so the link thread is never given a half-filled set.
  link->SetSoundSettings(settings);
  return true;
}

}  // namespace engine
