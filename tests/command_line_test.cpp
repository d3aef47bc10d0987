#include "recorder/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* why;
  std::vector<const char*> args;  // without the program name
  const char* path;               // "" when the path is missing
};

TEST(FindOutputPath, Table) {
  const Case cases[] = {
      {"no arguments", {}, ""},
      {"option alone, as the last argument", {"--output"}, ""},
      {"plain option and value", {"--output", "a.wav"}, "a.wav"},
      {"option last after other arguments", {"x", "y", "--output"}, ""},
      {"empty value does not send the search on", {"--output", "", "--output", "b.wav"}, ""},
      {"first option wins, others ignored",
       {"-v", "--output", "a.wav", "--output", "b.wav"},
       "a.wav"},
      {"the value is never examined as an option", {"--output", "--output"}, "--output"},
      {"a value equal to the option, then more", {"--output", "--output", "c.wav"}, "--output"},
      {"capitals do not match", {"--OUTPUT", "a.wav"}, ""},
      {"joined by an equals sign does not match", {"--output=a.wav"}, ""},
      {"joined, then a real option", {"--output=a.wav", "--output", "b.wav"}, "b.wav"},
      {"a longer option does not match", {"--outputs", "a.wav"}, ""},
      {"a shorter option does not match", {"--outpu", "a.wav"}, ""},
      {"value with spaces kept as it is", {"--output", " my file.wav "}, " my file.wav "},
      {"a value that looks like an option", {"--output", "-x"}, "-x"},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"orlenda-recorder"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(FindOutputPath(static_cast<int>(argv.size()), argv.data()), c.path) << c.why;
    // The same rule over the UTF-16 arguments of the same command line (Windows).
    std::vector<std::wstring> wide;
    for (const char* arg : argv) {
      wide.push_back(std::wstring(arg, arg + std::char_traits<char>::length(arg)));
    }
    std::vector<const wchar_t*> wideArgv;
    for (const std::wstring& arg : wide) {
      wideArgv.push_back(arg.c_str());
    }
    const std::string path = c.path;
    EXPECT_EQ(FindOutputPathIn<wchar_t>(static_cast<int>(wideArgv.size()), wideArgv.data()),
              std::wstring(path.begin(), path.end()))
        << c.why;
  }
}

}  // namespace
