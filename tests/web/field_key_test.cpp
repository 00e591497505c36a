// Where a field's full name puts its value: the terminal's rule, the plain rule and name joining.
#include "web/field_key.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
  const char* fullName;
  int result;
  const char* section;
  const char* key;
};

template <std::size_t N>
void expectKeys(web::FieldConfigKey (*resolve)(std::string_view), const KeyCase (&cases)[N]) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fullName);
    const web::FieldConfigKey key = resolve(c.fullName);
    EXPECT_EQ(key.result, c.result);
    EXPECT_EQ(key.section, c.section);
    EXPECT_EQ(key.key, c.key);
  }
}

TEST(FieldKey, TerminalRuleTurnsBlanksIntoSections) {
  const KeyCase cases[] = {
      {"", 0, "", ""},
      {"Status", 1, "", "Status"},
      {"RadiostationsControl\\12 Status", 2, "RadiostationsControl\\12", "Status"},
      {"InternalCommunicationControl Headset1", 2, "InternalCommunicationControl", "Headset1"},
      {"Name\\", 1, "", "Name\\"},             // a closing backslash: the whole text is a key
      {"\\Name", 1, "", "\\Name"},             // a leading backslash alone: the whole text is a key
      {"a  b", 2, "a\\", "b"},                 // two blanks give an empty piece
      {"Headset 1 :input", 2, "Headset\\1", ":input"},
  };
  expectKeys(web::ResolveFieldConfigKey, cases);
}

TEST(FieldKey, PlainRuleKeepsBlanks) {
  const KeyCase cases[] = {
      {"Headset 1 :input", 1, "", "Headset 1 :input"},
      {"TraceParameters\\TraceLevel", 2, "TraceParameters", "TraceLevel"},
      {"RadiostationsControl\\12 Status", 2, "RadiostationsControl", "12 Status"},
      {"", 0, "", ""},
  };
  expectKeys(web::ResolvePlainConfigKey, cases);
}

TEST(FieldKey, JoinAddsOneBlankUnlessTheJunctionHasOne) {
  EXPECT_EQ(web::JoinFieldName("RadiostationsControl\\12", "Status"), "RadiostationsControl\\12 Status");
  EXPECT_EQ(web::JoinFieldName("Headset 1", ":input"), "Headset 1 :input");
  EXPECT_EQ(web::JoinFieldName("a ", "b"), "a b");
  EXPECT_EQ(web::JoinFieldName("a", " b"), "a b");
  EXPECT_EQ(web::JoinFieldName("Section\\", "Key"), "Section\\Key");
  EXPECT_EQ(web::JoinFieldName("", "Key"), "Key");
}

}  // namespace
