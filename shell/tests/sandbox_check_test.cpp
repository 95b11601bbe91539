// The refusal to start as root with the web engine's sandbox on: when it applies, and its sentence.
#include <gtest/gtest.h>

#include "app/sandbox_check.h"

namespace qv::startup {
namespace {

TEST(RootSandbox, RefusedOnlyAsRootWithTheSandboxOn) {
  struct Case {
    const char* name;
    SandboxInputs inputs;
    bool refused;
  };
  // The inputs are: running as root, the variable that switches the sandbox off, and the engine's
  // flags; nullopt means unset. The variable counts by being there, so even "" lifts the refusal.
  // Flags count as whole words: "--no-sandboxes" changes nothing, while "--no-sandbox" is found
  // even after two spaces.
  const std::vector<Case> cases = {
      {"a normal user", {false, std::nullopt, std::nullopt}, false},
      {"a normal user with the flags", {false, std::nullopt, "--disable-gpu"}, false},
      {"root", {true, std::nullopt, std::nullopt}, true},
      {"root, the variable set", {true, "1", std::nullopt}, false},
      {"root, the variable set but empty", {true, "", std::nullopt}, false},
      {"root, other flags", {true, std::nullopt, "--disable-gpu"}, true},
      {"root, a flag that only starts alike", {true, std::nullopt, "--no-sandboxes --disable-gpu"}, true},
      {"root, --no-sandbox among the flags", {true, std::nullopt, "--disable-gpu  --no-sandbox"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(root_sandbox_refusal(c.inputs).has_value(), c.refused);
  }
}

TEST(RootSandbox, TheSentenceIsOneDiagnosticLineSayingHowToSwitchTheSandboxOff) {
  const auto sentence = root_sandbox_refusal({true, std::nullopt, std::nullopt});
  ASSERT_TRUE(sentence);
  // Searching backwards from position 0 can match only at the very start, so this is a starts-with
  // check.
  EXPECT_EQ(sentence->rfind("Quorvane: ", 0), 0u);
  EXPECT_EQ(sentence->find('\n'), std::string::npos);
  EXPECT_NE(sentence->find("QTWEBENGINE_DISABLE_SANDBOX=1"), std::string::npos);
}

}  // namespace
}  // namespace qv::startup
