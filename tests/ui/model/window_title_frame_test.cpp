// The main window's title in its cases, and what the frame lets through under the operator's rights.
#include "ui/window/frame_rights.h"
#include "ui/window/window_title.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace ui {
namespace {

// A failing ZoneGuard or locale cannot disturb this test, because the time text, zone and
// forwarding target are passed in ready-made.
TEST(WindowTitle, DescriptionTimeZoneAndForwardingInTheirPlaces) {
  struct Case {
    const char* description;
    std::string zone;
    std::optional<std::string> forwardedTo;
    const char* expected;
  };
  // The zone's brackets stay even when the name is dropped, so an unusable zone leaves "()" and
  // the text after it keeps its place. An empty description falls back to the default title. A
  // forwarding target of "" still counts as forwarding, unlike nullopt. One cut-off byte, as in
  // "Мск\xD0", drops the whole name.
  const Case cases[] = {
      {"Пульт 1", "MSK", std::nullopt, "Пульт 1 12:00:05 17.12.26  (MSK)   "},
      {"", "MSK", std::nullopt, "Терминал связи 12:00:05 17.12.26  (MSK)   "},
      {"Пульт 1", "MSK", "Пульт 2", "Пульт 1 12:00:05 17.12.26  (MSK)   Включен режим переадресации на :Пульт 2"},
      {"Пульт 1", "MSK", "", "Пульт 1 12:00:05 17.12.26  (MSK)   Включен режим переадресации на :"},
      {"Пульт 1", "\xFF\xFEzone", std::nullopt, "Пульт 1 12:00:05 17.12.26  ()   "},
      {"Пульт 1", "Мск\xD0", std::nullopt, "Пульт 1 12:00:05 17.12.26  ()   "},
      {"Пульт 1", "Москва", std::nullopt, "Пульт 1 12:00:05 17.12.26  (Москва)   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(ComposeWindowTitle(c.description, "12:00:05 17.12.26", c.zone, c.forwardedTo), c.expected);
  }
}

TEST(WindowTitle, ZoneNamesThatAreNotUtf8CannotBeShown) {
  // In order: an overlong zero, a surrogate, a code point above U+10FFFF, a lone continuation byte
  // and a cut-off three-byte sequence.
  for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xE2\x82"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(TimeZoneTitleName(bad).has_value());
  }
  EXPECT_EQ(TimeZoneTitleName("€ 𝄞"), "€ 𝄞");
}

/// Sets TZ for the test and restores it afterwards.
class ZoneGuard {
public:
  explicit ZoneGuard(const char* zone) {
    // Copied into a string at once, because the setenv below may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv("TZ")) m_old = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (m_old) ::setenv("TZ", m_old->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

private:
  // Empty means TZ was not set; the destructor then removes the variable, since an empty TZ is not
  // the same as none.
  std::optional<std::string> m_old;
};

TEST(WindowTitle, TheZoneIsTheDaylightNameWhileDaylightSavingIsInEffect) {
  // POSIX zone strings count westward, so CET-1 is one hour ahead of UTC.
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(LocalTimeZoneName(1784000000), "CEST");  // July 2026
  EXPECT_EQ(LocalTimeZoneName(1768000000), "CET");   // January 2026
}

TEST(FrameRights, TheConfigurationRightOpensTheFrameTheExitRightOnlyItsCloseButton) {
  const FrameAction actions[] = {FrameAction::Move, FrameAction::Resize, FrameAction::Minimise,
                                 FrameAction::Maximise, FrameAction::Close};
  for (const bool configure : {false, true}) {
    for (const bool exit : {false, true}) {
      for (const FrameAction action : actions) {
        SCOPED_TRACE(::testing::Message() << configure << exit << static_cast<int>(action));
        // With the exit right alone, Close is let through and Resize is not; with the
        // configuration right the action no longer matters.
        const bool expected = configure || (exit && action == FrameAction::Close);
        EXPECT_EQ(FrameActionAllowed({configure, exit}, action), expected);
      }
    }
  }
}

}  // namespace
}  // namespace ui
