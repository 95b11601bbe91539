#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSourceFlag = "--source=";

// The names of the tests defined in the source file `name` (a file name such as
// "tray_state_test.cpp"), as a --gtest_filter; empty when it defines none.
std::string filter_for_source(std::string_view name) {
  std::string filter;
  const auto& unit = *::testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const auto& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const auto& test = *suite.GetTestInfo(t);
      std::string_view file = test.file();
      if (const auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
      if (file != name) continue;
      if (!filter.empty()) filter += ':';
      filter += std::string(suite.name()) + '.' + test.name();
    }
  }
  return filter;
}

}  // namespace

// All the suites are one program; ctest runs each source file's tests as a test of its own, in a
// process of its own (`--source=NAME_test.cpp`), so one file's process state never reaches another's.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);

  std::string_view source;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, kSourceFlag.size()) != kSourceFlag) {
      std::fprintf(stderr, "Unknown argument: %s\n", argv[i]);
      return 2;
    }
    source = arg.substr(kSourceFlag.size());
  }
  if (!source.empty()) {
    if (GTEST_FLAG_GET(filter) != "*") {
      std::fprintf(stderr, "Give either --source or --gtest_filter, not both.\n");
      return 2;
    }
    const std::string filter = filter_for_source(source);
    if (filter.empty()) {
      std::fprintf(stderr, "No tests are defined in %.*s.\n", static_cast<int>(source.size()), source.data());
      return 2;
    }
    GTEST_FLAG_SET(filter, filter);
  }
  return RUN_ALL_TESTS();
}
