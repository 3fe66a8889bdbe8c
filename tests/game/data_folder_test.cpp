// Where the game finds its songs and sound effects: the variable first, then the program's
// own folder when it holds the data (a build tree), then share/zentimullo beside its bin;
// and a missing or unreadable file named once, with where it was looked for.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "game/shell/data_folder.h"

namespace zenti {
namespace {

namespace fs = std::filesystem;

// Builds a scratch tree with two layouts, a build folder that holds zentimullo.drx beside the
// program and a usr tree that keeps it under share, then checks which folder DataFolder::Locate
// picks for a given variable and program path. The program files are never created, so only their
// paths matter. The later tests hand log_ to SetLog before calling PathOf, then read back through
// Logged what was reported. Tree and log are made anew for each test and removed after it.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's tree; a
    // leftover from an earlier process with the same id is cleared first.
    root_ = fs::temp_directory_path() / ("zentimullo-data-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "build" / "run");
    fs::create_directories(root_ / "usr" / "bin");
    fs::create_directories(root_ / "usr" / "share" / "zentimullo");
    // Each unnamed stream closes at the end of its statement, so the file is complete before
    // Locate looks for it. usr/bin gets none, which makes the installed case go on to share.
    std::ofstream(root_ / "build" / "run" / "zentimullo.drx") << "#Title x\n";
    std::ofstream(root_ / "usr" / "share" / "zentimullo" / "zentimullo.drx") << "#Title x\n";
    log_ = std::tmpfile();
    ASSERT_NE(log_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed, so log_ can still be null here.
    if (log_) std::fclose(log_);
    fs::remove_all(root_);
  }
  std::string Logged() {
    std::string text;
    // The rewind also makes it legal to read a stream that was just written.
    std::rewind(log_);
    for (int c; (c = std::fgetc(log_)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  fs::path root_;
  FILE* log_ = nullptr;
};

TEST_F(DataFolderTest, FolderIsChosenInOrder) {
  const std::string buildExe = (root_ / "build" / "run" / "zentimullo").string();
  const std::string installedExe = (root_ / "usr" / "bin" / "zentimullo").string();
  const std::string share = (root_ / "usr" / "share" / "zentimullo").string();
  struct Case {
    const char* variable;
    // For root_/elsewhere/zentimullo the expected folder is one level up from the program's folder
    // plus share/zentimullo, and it does not exist: Locate still has to name a place.
    std::string program, folder;
  } cases[] = {
      {"/some/where", buildExe, "/some/where"},                      // the variable wins
      {"", buildExe, (root_ / "build" / "run").string()},             // empty counts as unset
      {nullptr, buildExe, (root_ / "build" / "run").string()},        // a build tree
      {nullptr, installedExe, share},                                 // an installed tree
      {nullptr, (root_ / "elsewhere" / "zentimullo").string(),        // nothing anywhere: the
       (root_ / "share" / "zentimullo").string()},                    //   installed place
      {nullptr, "", "."},                                             // no /proc: the working folder
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DataFolder::Locate(c.variable, c.program, "zentimullo.drx").folder(), c.folder)
        << (c.variable ? c.variable : "(unset)") << " " << c.program;
  }
}

TEST_F(DataFolderTest, PathsKeepTheNamesAndAnEmptyNameStaysEmpty) {
  DataFolder data = DataFolder::Locate(nullptr, (root_ / "usr" / "bin" / "zentimullo").string(), "zentimullo.drx");
  data.SetLog(log_);
  EXPECT_EQ(data.PathOf("zentimullo.drx"), (root_ / "usr" / "share" / "zentimullo" / "zentimullo.drx").string());
  EXPECT_EQ(data.PathOf(""), "");
  EXPECT_EQ(Logged(), "") << "a readable file and the empty name say nothing";
}

TEST_F(DataFolderTest, MissingOrUnreadableFileIsNamedOnceWithWhereItWasLookedFor) {
  const fs::path share = root_ / "usr" / "share" / "zentimullo";
  fs::create_directories(share / "mybom.wav");  // a folder is no wave file
  DataFolder data = DataFolder::Locate(nullptr, (root_ / "usr" / "bin" / "zentimullo").string(), "zentimullo.drx");
  data.SetLog(log_);
  // Asking three times shows that a report is not repeated: each name must occur once in the whole
  // log, not three times.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(data.PathOf("mullo.wav"), (share / "mullo.wav").string()) << "the path is still given";
    data.PathOf("mybom.wav");
  }
  const std::string said = Logged();
  EXPECT_EQ(Count(said, "mullo.wav"), 1u) << said;
  EXPECT_EQ(Count(said, "mybom.wav"), 1u) << said;
  EXPECT_NE(said.find(share.string()), std::string::npos) << said;
  EXPECT_NE(said.find("ZENTIMULLO_DATA"), std::string::npos) << "says how to point the game elsewhere: " << said;
}

TEST_F(DataFolderTest, FolderFromTheVariableIsNamedAsSuch) {
  // The path behind c_str() is gone after this statement, yet its text must still appear in the
  // message from PathOf below.
  DataFolder data = DataFolder::Locate((root_ / "nowhere").c_str(), "", "zentimullo.drx");
  data.SetLog(log_);
  data.PathOf("zmend.drx");
  const std::string said = Logged();
  EXPECT_NE(said.find("zmend.drx"), std::string::npos) << said;
  EXPECT_NE(said.find((root_ / "nowhere").string() + " (from ZENTIMULLO_DATA)"), std::string::npos) << said;
}

}  // namespace
}  // namespace zenti
