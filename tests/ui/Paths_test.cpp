#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "ui/Paths.h"
#include "ui/Text.h"
#include "support/Support.h"

TEST(Paths, DelimitersAreFoundOnlyAsCharactersOfTheirOwn) {
  struct Case {
    std::string name;
    bool hasDelimiter;
  } cases[] = {
      {"Nimbrel.ini", false},
      {"C:\\Data\\x.ini", true},
      {"sub\\x.ini", true},
      {"D:x.ini", true},
      // "表" is 0x95 0x5C in code page 932: its second byte is not a backslash of its own.
      {"表.ini", false},
      {"表\\x.ini", true},
  };
  for (const auto& c : cases) EXPECT_EQ(HasPathDelimiter(c.name), c.hasDelimiter) << c.name;
}

TEST(Paths, ExecutableDirectoryIsTheModulesFolderWithItsBackslash) {
  const std::string module = ModulePath();
  const std::string dir = ExecutableDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_EQ(module.rfind(dir, 0), 0u);
  EXPECT_EQ(module.find('\\', dir.size()), std::string::npos);
}
