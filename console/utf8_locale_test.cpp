// Which locale names let the terminal send UTF-8.
#include "console/utf8_locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_support/environment.h"

namespace console {
namespace {

TEST(Utf8Locale, TheCodesetOfTheNameDecides) {
  struct Case {
    const char* name;
    bool utf8;
  };
  // "UTF-8" fails for want of a dot, and "xx.@UTF-8" because its codeset, cut at the "@", is empty
  // and matches 0 of 4 characters.
  const Case cases[] = {
      {"C.UTF-8", true},
      {"C.utf8", true},
      {"en_GB.UTF-8", true},
      {"de_DE.UTF-8@euro", true},
      {"sr_RS.utf8@latin", true},
      {"ja_JP.U_T_F-8", true},
      {"C", false},
      {"POSIX", false},
      {"en_US", false},
      {"en_US.ISO-8859-1", false},
      {"ja_JP.eucJP", false},
      {"UTF-8", false},
      {"xx.UTF-80", false},
      {"xx.UTF", false},
      {"xx.@UTF-8", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(names_utf8(c.name), c.utf8) << c.name;
}

// The variables in setlocale's order: LC_ALL over LC_CTYPE over LANG, and
// an empty one counts as not set.
TEST(Utf8Locale, TheFirstVariableSetDecides) {
  const char* const variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // Copies, not getenv's pointers, which later changes to the environment may invalidate. had
  // tells a variable that was unset from one that was set but empty, as both leave saved empty.
  std::string saved[3];
  bool had[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (const char* v = std::getenv(variables[i])) {
      had[i] = true;
      saved[i] = v;
    }
  }
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  // nullptr stands for a variable that is unset, "" for one set but empty. In the row with
  // LC_CTYPE "C", the search ends there with false and never reaches the UTF-8 name in LANG.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, utf8_by_default()},
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, "C", "C.UTF-8", false},
      {"", "", "C.UTF-8", true},
      {"C.UTF-8", "C", "C", true},
      {"C", "C.UTF-8", "C.UTF-8", false},
      {nullptr, "en_US.utf8", "C", true},
  };
  for (const Case& c : cases) {
    const char* values[] = {c.lc_all, c.lc_ctype, c.lang};
    // Each row sets or removes all three variables, so nothing from the row before or from the
    // user's own environment can decide the result.
    for (int i = 0; i < 3; ++i) {
      if (values[i] == nullptr) {
        test_support::set_environment(variables[i], nullptr);
      } else {
        test_support::set_environment(variables[i], values[i]);
      }
    }
    // EXPECT rather than ASSERT: a failed row must not leave the test before the environment is
    // restored below.
    EXPECT_EQ(utf8_locale(), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
  // The environment belongs to the whole process, so later tests would otherwise see the last
  // row's values.
  for (int i = 0; i < 3; ++i) {
    if (had[i]) {
      test_support::set_environment(variables[i], saved[i].c_str());
    } else {
      test_support::set_environment(variables[i], nullptr);
    }
  }
}

}  // namespace
}  // namespace console
