// The PATH handed to child programs: the host's PATH, then the per-user tool folders that exist,
// by the Windows rules and by the Linux rules.
#include <gtest/gtest.h>

#include <set>

#include "gateway/tool_search_path.h"

using namespace qv::gateway;

namespace {

// A made-up machine: environment variables, existing folders and folder listings.
struct Machine {
  // A name missing from the map reads as unset (`nullopt`), while a name mapped to "" reads as set
  // but empty, so a test can tell the two apart.
  std::map<std::string, std::string> env;
  std::set<std::string> dirs;
  std::map<std::string, std::vector<std::string>> listings;

  // The three callbacks go in the order variable lookup, folder check, folder listing. Each
  // captures `this` and reads the maps when it is called, so the Machine must outlive the returned
  // inputs.
  SearchPathInputs inputs() const {
    return {[this](const std::string& n) -> std::optional<std::string> {
              auto it = env.find(n);
              if (it == env.end()) return std::nullopt;
              return it->second;
            },
            [this](const std::string& p) { return dirs.count(p) > 0; },
            [this](const std::string& p) {
              // A folder with no listing gives an empty list, so a machine without nvm needs no
              // entry here.
              auto it = listings.find(p);
              return it == listings.end() ? std::vector<std::string>{} : it->second;
            }};
  }
};

}  // namespace

TEST(ToolSearchPath, WindowsListRules) {
  // Quotes keep a semicolon inside one entry and are removed by the split. The empty piece between
  // two semicolons stays as an entry, so this text gives four entries, the third empty.
  EXPECT_EQ(split_windows_path_list(R"(C:\a;"C:\b;c";;C:\d)"),
            (std::vector<std::string>{R"(C:\a)", R"(C:\b;c)", "", R"(C:\d)"}));
  EXPECT_TRUE(split_windows_path_list("").empty());
  EXPECT_EQ(join_windows_path_list({R"(C:\a)", R"(C:\b;c)", R"(C:\d)"}), R"(C:\a;"C:\b;c";C:\d)");
  // Quotes are the list's own escape, so an entry that contains one can't be written. It is
  // dropped and its neighbours stay.
  EXPECT_EQ(join_windows_path_list({R"(C:\a)", R"(C:\"odd")", R"(C:\d)"}), R"(C:\a;C:\d)");
  EXPECT_TRUE(windows_paths_equal(R"(C:\Users\me\.local\bin)", R"(C:\Users\me\.local\bin\)"));
  EXPECT_TRUE(windows_paths_equal(R"(C:\Users\me)", "C:/Users/me"));
  // Slash direction and a trailing backslash don't matter in the comparison, but letter case does.
  EXPECT_FALSE(windows_paths_equal(R"(C:\Users\me)", R"(C:\users\me)"));
}

TEST(ToolSearchPath, WindowsCandidates) {
  Machine m;
  m.env = {{"PATH", R"(C:\Windows;C:\Users\me\.bun\bin)"},
           {"USERPROFILE", R"(C:\Users\me)"},
           {"APPDATA", R"(C:\Users\me\AppData\Roaming)"},
           {"LOCALAPPDATA", R"(C:\Users\me\AppData\Local)"},
           {"ProgramFiles", R"(C:\Program Files)"},
           {"NVM_SYMLINK", R"(C:\nvm4w\nodejs)"}};
  const std::string nvm = R"(C:\Users\me\.nvm\versions\node)";
  // The listing is in no useful order, so the result below shows the sorting done by the function
  // under test.
  m.listings[nvm] = {"v18.20.0", "v20.11.1", "v9.0.0", "v22.0.0"};
  // `C:\Users\ME\.volta\bin` exists but isn't in the result, because candidates are built from the
  // home folder as it is spelled. `C:\Program Files\nodejs` isn't in this set, so setting
  // ProgramFiles alone adds nothing.
  for (const char* d : {R"(C:\Users\me\.local\bin)", R"(C:\Users\me\.bun\bin)", R"(C:\Users\ME\.volta\bin)",
                        R"(C:\Users\me\.volta\bin)", R"(C:\Users\me\.nvm\versions\node\v18.20.0\bin)",
                        R"(C:\Users\me\.nvm\versions\node\v20.11.1\bin)", R"(C:\Users\me\.nvm\versions\node\v9.0.0\bin)",
                        R"(C:\Users\me\.nvm\versions\node\v22.0.0\bin)", R"(C:\Users\me\AppData\Roaming\npm)",
                        R"(C:\nvm4w\nodejs)", R"(C:\Users\me\AppData\Local\Microsoft\WindowsApps)"})
    m.dirs.insert(d);
  // PATH comes first and unchanged, and `.bun\bin` isn't repeated because PATH already has it. The
  // nvm versions run in descending text order, not by number: v9.0.0 comes before v22.0.0 because
  // '9' sorts after '2'.
  EXPECT_EQ(windows_tool_search_path(m.inputs()),
            R"(C:\Windows;C:\Users\me\.bun\bin;C:\Users\me\.local\bin;C:\Users\me\.volta\bin;)"
            R"(C:\Users\me\.nvm\versions\node\v9.0.0\bin;C:\Users\me\.nvm\versions\node\v22.0.0\bin;)"
            R"(C:\Users\me\.nvm\versions\node\v20.11.1\bin;C:\Users\me\.nvm\versions\node\v18.20.0\bin;)"
            R"(C:\Users\me\AppData\Roaming\npm;C:\nvm4w\nodejs;C:\Users\me\AppData\Local\Microsoft\WindowsApps)");

  // HOME wins over USERPROFILE; a candidate differing only in letter case from a PATH entry is added.
  Machine h;
  h.env = {{"PATH", R"(C:\users\me\.local\bin)"}, {"HOME", R"(C:\Users\me)"}, {"USERPROFILE", R"(D:\other)"}};
  h.dirs = {R"(C:\Users\me\.local\bin)", R"(D:\other\.local\bin)"};
  EXPECT_EQ(windows_tool_search_path(h.inputs()), R"(C:\users\me\.local\bin;C:\Users\me\.local\bin)");

  // No PATH and no home at all: only the other candidates.
  Machine bare;
  bare.env = {{"ProgramFiles", R"(C:\Program Files)"}};
  bare.dirs = {R"(C:\Program Files\nodejs)"};
  EXPECT_EQ(windows_tool_search_path(bare.inputs()), R"(C:\Program Files\nodejs)");
}

TEST(ToolSearchPath, LinuxCandidates) {
  Machine m;
  // The last PATH entry ends in a slash. It still counts as the `.local/bin` candidate, so the
  // result has that folder once, spelled as PATH spells it.
  m.env = {{"PATH", "/usr/bin:/bin:/home/me/.local/bin/"}, {"HOME", "/home/me"}, {"NVM_SYMLINK", "/opt/node/bin"}};
  m.listings["/home/me/.nvm/versions/node"] = {"v18.20.0", "v20.11.1"};
  m.dirs = {"/home/me/.local/bin", "/home/me/.claude/local", "/home/me/.npm-global/bin",
            "/home/me/.nvm/versions/node/v18.20.0/bin", "/home/me/.nvm/versions/node/v20.11.1/bin", "/opt/node/bin"};
  EXPECT_EQ(linux_tool_search_path(m.inputs()),
            "/usr/bin:/bin:/home/me/.local/bin/:/home/me/.claude/local:/home/me/.npm-global/bin:"
            "/home/me/.nvm/versions/node/v20.11.1/bin:/home/me/.nvm/versions/node/v18.20.0/bin:/opt/node/bin");

  // An entry that can't be written in a ":" list is left out, not the whole list.
  EXPECT_EQ(join_linux_path_list({"/a", "/odd:dir", "/b"}), "/a:/b");
  // As in the Windows split, an empty entry between two separators is kept.
  EXPECT_EQ(split_linux_path_list("/a::/b"), (std::vector<std::string>{"/a", "", "/b"}));

  // With no variables and no folders the answer is an empty string, not an error.
  Machine none;
  EXPECT_EQ(linux_tool_search_path(none.inputs()), "");
}
