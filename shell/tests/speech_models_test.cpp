// Which speech models are present, whether the engine program was shipped, and removing models.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "speech/models.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::speech;
using qv::Json;

// Files of the models' real sizes, made sparse so they cost nothing.
void make_file(const fs::path& path, std::uint64_t size) {
  fs::create_directories(path.parent_path());
  // Opening and closing the stream creates the file, or cuts an existing one back to nothing,
  // because resize_file needs a file that is already there. The test of the engine program relies
  // on this when it grows the same file from 4095 to 4096 bytes.
  std::ofstream(path, std::ios::binary).close();
  fs::resize_file(path, size);
}

struct SpeechModels : ::testing::Test {
  QTemporaryDir data;  // stands in for $XDG_DATA_HOME
  QTemporaryDir exe;   // stands in for the executable's folder
  // Read while the fixture is being constructed, so before SetUp changes the variable. A null
  // array means it wasn't set at all, which TearDown must tell apart from set but empty: the first
  // is unset again, the second is put back.
  QByteArray saved = qgetenv("XDG_DATA_HOME");

  void SetUp() override { qputenv("XDG_DATA_HOME", data.path().toUtf8()); }
  void TearDown() override {
    if (saved.isNull()) qunsetenv("XDG_DATA_HOME"); else qputenv("XDG_DATA_HOME", saved);
  }
  fs::path models() const { return fs::path(data.path().toStdString()) / "app.quorvane.desktop" / "models"; }
  std::string exe_dir() const { return exe.path().toStdString(); }

  Json downloaded() const {
    Json flags = Json::array();
    // Kept in a local because looping straight over a member of the returned temporary would leave
    // the loop holding a reference into a destroyed object.
    const Json status = speech_status_json(exe_dir());
    for (const Json& model : status["models"]) flags.push_back(model["downloaded"]);
    return flags;
  }
};

TEST_F(SpeechModels, FolderIsUnderTheLocalDataFolder) {
  EXPECT_EQ(*models_dir(), models().string());
  EXPECT_FALSE(fs::exists(models()));  // finding it doesn't make it
}

TEST_F(SpeechModels, StatusListsBothModelsInTableOrder) {
  EXPECT_EQ(speech_status_json(exe_dir()),
            (Json{{"apple", false},
                  {"whisper", false},
                  {"models",
                   {{{"id", "base"}, {"bytes", 147951465}, {"downloaded", false}},
                    {{"id", "small"}, {"bytes", 487601967}, {"downloaded", false}}}},
                  {"downloading", false}}));
}

TEST_F(SpeechModels, OnlyAFileOfTheExactSizeIsInstalled) {
  // One byte short, at 147951464, is not enough, and the small model's full size doesn't count
  // while the name still ends in .part. Further down, one byte too many fails as well.
  make_file(models() / "ggml-base.bin", 147951465 - 1);
  make_file(models() / "ggml-small.bin.part", 487601967);
  EXPECT_EQ(downloaded(), (Json{false, false}));
  make_file(models() / "ggml-base.bin", 147951465);
  EXPECT_EQ(downloaded(), (Json{true, false}));
  make_file(models() / "ggml-small.bin", 487601967 + 1);
  EXPECT_EQ(downloaded(), (Json{true, false}));
}

TEST_F(SpeechModels, EngineProgramMustBeAFileOfAtLeast4096Bytes) {
  const fs::path engine = fs::path(exe_dir()) / "whisper-cli";
  make_file(engine, 4095);
  EXPECT_FALSE(speech_status_json(exe_dir())["whisper"]);
  make_file(engine, 4096);
  EXPECT_TRUE(speech_status_json(exe_dir())["whisper"]);
  fs::remove(engine);
  // create_directories can't replace a file, so the file goes first. The name then exists but
  // isn't a regular file, which must not count as the engine.
  fs::create_directories(engine);
  EXPECT_FALSE(speech_status_json(exe_dir())["whisper"]);
}

TEST_F(SpeechModels, UnknownIdsAreRefusedByName) {
  // The list holds near misses: "Base" shows that case matters and "base " that spaces aren't
  // trimmed before the lookup.
  for (const std::string id : {"tiny", "Base", "", "base "}) {
    auto removed = delete_model(id, exe_dir());
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error(), "There's no Whisper model called " + id + ".");
  }
}

TEST_F(SpeechModels, DeleteRemovesTheModelAndItsPartialDownload) {
  make_file(models() / "ggml-base.bin", 147951465);
  make_file(models() / "ggml-base.bin.part", 10);
  // The other model is put in place to show that deleting "base" leaves it alone. The indexes
  // below follow the table order, base at 0 and small at 1.
  make_file(models() / "ggml-small.bin", 487601967);
  auto status = delete_model("base", exe_dir());
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ((*status)["models"][0]["downloaded"], false);
  EXPECT_EQ((*status)["models"][1]["downloaded"], true);
  EXPECT_FALSE(fs::exists(models() / "ggml-base.bin"));
  EXPECT_FALSE(fs::exists(models() / "ggml-base.bin.part"));
}

TEST_F(SpeechModels, DeletingWhatIsNotThereAnswersTheStatus) {
  // No file was made for this model, yet the call must succeed and answer the same status a plain
  // query gives.
  auto status = delete_model("small", exe_dir());
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(*status, speech_status_json(exe_dir()));
}

}  // namespace
