// Saving downloads: name cleaning, numbered free names, the size limit, never replacing or
// following what is already there, and the command with the Downloads folder.
#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>
#include <sys/stat.h>

#include "downloads/downloads.h"
#include "huddle_test_support.h"
#include "tray/tray_state.h"
#include "window/fake_shell.h"

namespace qv::downloads {
namespace {

namespace fs = std::filesystem;
using qv::testing::read_file;
using qv::testing::write_file;

TEST(DownloadNames, Cleaning) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"AGENTS.md", "AGENTS.md"},
      {"", "download.txt"},
      {"...", "download.txt"},
      {"???", "download.txt"},
      {" . ", "download.txt"},
      {"  .env ", "env"},
      {"\xC2\xA0.env", "env"},                        // a no-break space first
      {". . x", ". x"},                               // dots and spaces alternate: one round each
      {"a/b\\c:d.txt", "abcd.txt"},
      {"\"*<>?|x\"", "x"},
      {"tab\there\nand\rline\xC2\x85.md", "tabhereandline.md"},  // controls, U+0085 included
      {"bell\x07\x7f\xC2\x9F.txt", "bell.txt"},
      {"\xC3\x9C" "bersicht.md", "\xC3\x9C" "bersicht.md"},       // Übersicht.md
      {"emoji \xF0\x9F\x98\x80 & co (1).txt", "emoji \xF0\x9F\x98\x80 & co (1).txt"},
      {"..\\..\\etc/passwd", "etcpasswd"},
      {"../../.bashrc", "bashrc"},
      {"C:\\Users\\x\\a.txt", "CUsersxa.txt"},
      {"name.", "name."},
      {"\xE3\x80\x80report\xE2\x80\xA8", "report"},  // ideographic space, line separator
      {"\xE2\x80\x8Bzero-width", "\xE2\x80\x8Bzero-width"},  // not white space: kept
      // Bidirectional controls go: "invoice<U+202E>fdp.exe" would read as "invoiceexe.pdf".
      {"invoice\xE2\x80\xAE" "fdp.exe", "invoicefdp.exe"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD" "a\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C.txt", "a.txt"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8" "b\xE2\x81\xA9.md", "b.md"},
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.txt", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.txt"},  // right-to-left letters stay
  };
  for (const auto& [name, cleaned] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(clean_download_name(name), cleaned);
  }
}

TEST(DownloadNames, Numbering) {
  const std::vector<std::tuple<std::string, unsigned, std::string>> cases = {
      {"notes.txt", 2, "notes (2).txt"},
      {"archive.tar.gz", 2, "archive.tar (2).gz"},
      {"README", 3, "README (3)"},
      {".env", 2, ".env (2)"},
      {"name.", 2, "name (2)."},
      {"download.txt", 999, "download (999).txt"},
  };
  for (const auto& [name, number, expected] : cases) EXPECT_EQ(numbered_name(name, number), expected);
}

class SaveTest : public ::testing::Test {
 protected:
  Result<std::string> save(const std::string& name, const std::string& contents = "hello") {
    return save_download(name, contents, folder_);
  }
  std::string at(const std::string& name) const { return folder_ + "/" + name; }
  // Everything in the folder, so stray temporary files would show.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  QTemporaryDir dir_;
  std::string folder_ = dir_.path().toStdString();
};

TEST_F(SaveTest, SavesTheExactBytesAndAnswersThePath) {
  const std::string text = "line one\r\nÜbersicht ✓\n";
  EXPECT_EQ(save("AGENTS.md", text).value(), at("AGENTS.md"));
  EXPECT_EQ(read_file(at("AGENTS.md")), text);
  EXPECT_EQ(save("", "").value(), at("download.txt"));
  EXPECT_EQ(read_file(at("download.txt")), "");
  EXPECT_EQ(save_download("x.txt", "x", folder_ + "/").value(), at("x.txt"));  // no doubled separator
  EXPECT_EQ(entries(), (std::vector<std::string>{"AGENTS.md", "download.txt", "x.txt"}));
}

// A saved file has the ordinary mode of a download (0666 less the umask), not a private one.
TEST_F(SaveTest, TheFileGetsTheOrdinaryModeLessTheUmask) {
  for (const auto& [mask, mode] : {std::pair{mode_t(022), 0644u}, std::pair{mode_t(027), 0640u}}) {
    const mode_t old = ::umask(mask);
    auto saved = save("mode-" + std::to_string(mode) + ".txt");
    ::umask(old);
    ASSERT_TRUE(saved.ok()) << saved.error();
    struct stat info {};
    ASSERT_EQ(::stat(saved->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode) << "umask " << mask;
  }
}

TEST_F(SaveTest, TakenNamesGetTheNextNumberAndNothingIsReplaced) {
  write_file(at("notes.txt"), "mine");
  EXPECT_EQ(save("notes.txt").value(), at("notes (2).txt"));
  EXPECT_EQ(save("notes.txt").value(), at("notes (3).txt"));
  EXPECT_EQ(read_file(at("notes.txt")), "mine");
  fs::create_directory(at("report.md"));  // a folder counts as taken
  EXPECT_EQ(save("report.md").value(), at("report (2).md"));
  write_file(at("download.txt"), "");
  EXPECT_EQ(save("???").value(), at("download (2).txt"));
}

TEST_F(SaveTest, ALinkAtTheNameIsNeverFollowed) {
  const std::string outside = dir_.path().toStdString() + "-outside";
  fs::create_symlink(outside + "/target.txt", at("notes.txt"));  // dangling
  fs::create_symlink(folder_, at("folder-link"));                 // to a folder
  EXPECT_EQ(save("notes.txt").value(), at("notes (2).txt"));
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(save("folder-link").value(), at("folder-link (2)"));
  EXPECT_TRUE(fs::is_symlink(at("notes.txt")));
}

TEST_F(SaveTest, NamesThatNameFoldersAboveAreNeverWritten) {
  // ". .." cleans to "..", which is the folder above: taken, so the numbered name in this folder.
  EXPECT_EQ(save(". ..").value(), at(". (2)."));
  EXPECT_EQ(save(". .").value(), at(". (2)"));
}

TEST_F(SaveTest, EveryNumberTaken) {
  write_file(at("a.txt"), "");
  for (unsigned n = 2; n <= 999; ++n) write_file(at(numbered_name("a.txt", n)), "");
  const auto result = save("a.txt");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Couldn't save it: every name from a (2).txt to a (999).txt is taken.");
  EXPECT_EQ(entries().size(), 999u);  // nothing left behind
}

TEST_F(SaveTest, SizeLimitComesFirst) {
  const std::string limit(kMaxContentsBytes, 'x');
  EXPECT_EQ(save("big.txt", limit).value(), at("big.txt"));
  EXPECT_EQ(fs::file_size(at("big.txt")), kMaxContentsBytes);
  EXPECT_EQ(save("bigger.txt", limit + "x").error(), "That's too big to save here.");
  EXPECT_EQ(save_download("bigger.txt", limit + "x", std::nullopt).error(), "That's too big to save here.");
  // Bytes count, not characters: 524,289 two-byte characters are over.
  std::string two_byte;
  for (int i = 0; i < 524289; ++i) two_byte += "\xC3\xA9";
  EXPECT_EQ(save("accents.txt", two_byte).error(), "That's too big to save here.");
  EXPECT_EQ(entries(), std::vector<std::string>{"big.txt"});
}

TEST_F(SaveTest, FolderFailures) {
  EXPECT_EQ(save_download("a.txt", "x", std::nullopt).error(), "No Downloads folder: unknown path");
  EXPECT_EQ(save_download("a.txt", "x", folder_ + "/missing").error(),
            "Couldn't save it: No such file or directory (os error 2)");
  EXPECT_EQ(save(std::string(300, 'n') + ".txt").error(), "Couldn't save it: File name too long (os error 36)");
  EXPECT_TRUE(entries().empty());
}

TEST(DownloadCommand, IntoTheUsersDownloadsFolder) {
  qv::testing::TemporaryUserFolders folders;
  const std::string downloads = folders.root() + "/home/Downloads";
  fs::create_directories(folders.config());
  write_file(folders.config() + "/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  fs::create_directories(downloads);

  auto shell = std::make_shared<window::FakeShell>();
  window::App app(shell);
  app.manage(std::make_shared<tray::TrayState>());
  commands::CommandRegistry registry;
  commands::register_all_commands(registry);
  auto call = [&](Json args) { return qv::testing::call_command(app, registry, "save_download", std::move(args)); };

  EXPECT_EQ(call({{"name", "AGENTS.md"}, {"contents", "# Agents\n"}}).value(), downloads + "/AGENTS.md");
  EXPECT_EQ(call({{"name", "AGENTS.md"}, {"contents", "# Again\n"}}).value(), downloads + "/AGENTS (2).md");
  EXPECT_EQ(read_file(downloads + "/AGENTS.md"), "# Agents\n");
  EXPECT_EQ(call({{"contents", "x"}}).error(),
            "invalid args `name` for command `save_download`: command save_download missing required key name");
  EXPECT_EQ(call({{"name", "a"}, {"contents", 5}}).error().rfind("invalid args `contents` for command `save_download`: ", 0),
            0u);
}

}  // namespace
}  // namespace qv::downloads
