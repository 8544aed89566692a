/*
 * Exercises FileHelper's listing, emptying, copying and atomic writing on a real folder tree.
 * SetUp builds the same four text files under `src` before each test, at three folder depths, and
 * TearDown deletes the whole root. The tests compare file contents and counts with that known
 * tree, so a file added to SetUp changes the expected numbers below.
 */
#include "content/FileHelper.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace OrvModel;
namespace fs = std::filesystem;

namespace {

class FileHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart; leftovers under the same name are
    // removed before the tree is built.
    root = fs::temp_directory_path() / ("orv_files_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "src" / "a" / "deep");
    fs::create_directories(root / "src" / "b");
    Write(root / "src" / "top.txt", "top");
    Write(root / "src" / "a" / "one.txt", "one");
    Write(root / "src" / "a" / "deep" / "two.txt", "two");
    Write(root / "src" / "b" / "three.txt", "three");
  }
  void TearDown() override { fs::remove_all(root); }

  // The stream is a temporary, so the file is flushed and closed by the end of the statement and
  // can be read back at once.
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  fs::path root;
};

TEST_F(FileHelperTest, GetAllFilesListsAFoldersFilesBeforeItsSubfoldersDepthFirst) {
  // The entry already present must survive, which shows that the listing appends to the vector: 1
  // kept entry plus 4 files makes 5.
  std::vector<std::string> files{"kept"};
  FileHelper::GetAllFiles(files, (root / "src").string());
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files[0], "kept");
  EXPECT_EQ(fs::path(files[1]).filename(), "top.txt");
  // Depth first: a folder's files come right after it, before the next sibling folder.
  const auto position = [&](const std::string& name) {
    return std::find_if(files.begin(), files.end(), [&](const std::string& f) { return fs::path(f).filename() == name; }) -
           files.begin();
  };
  // Directory iteration gives siblings in no fixed order, so both outcomes are accepted: one, two,
  // three when `a` comes first, or three, one, two when `b` does. In neither may three.txt fall
  // between one.txt and two.txt.
  const bool aFirst = position("one.txt") < position("three.txt");
  if (aFirst) {
    EXPECT_EQ(position("two.txt"), position("one.txt") + 1);
  } else {
    EXPECT_EQ(position("one.txt"), position("three.txt") + 1);
  }
}

TEST_F(FileHelperTest, CleanDirectoryEmptiesTheFolderButKeepsIt) {
  FileHelper::CleanDirectory((root / "src").string());
  EXPECT_TRUE(fs::is_directory(root / "src"));
  EXPECT_TRUE(fs::is_empty(root / "src"));
}

TEST_F(FileHelperTest, CopyDirectoryCopiesTheTreeWithRealFolderNamesAndOverwrites) {
  // Creates part of the target beforehand, so the copy has to merge into an existing folder and
  // replace a file with old content.
  fs::create_directories(root / "dst" / "a");
  Write(root / "dst" / "a" / "one.txt", "old");
  FileHelper::CopyDirectory((root / "src").string(), (root / "dst").string());
  EXPECT_EQ(Read(root / "dst" / "top.txt"), "top");
  EXPECT_EQ(Read(root / "dst" / "a" / "one.txt"), "one");
  EXPECT_EQ(Read(root / "dst" / "a" / "deep" / "two.txt"), "two");
  EXPECT_EQ(Read(root / "dst" / "b" / "three.txt"), "three");
  // A backslash is an ordinary file name character on Linux, so a path joined with one would
  // create a single oddly named entry instead of a nested folder.
  for (const auto& entry : fs::recursive_directory_iterator(root / "dst")) {
    EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos) << entry.path();
  }
}

TEST_F(FileHelperTest, CopyDirectoryRefusesItsOwnSubtreeAndIgnoresAMissingSource) {
  try {
    // The parent is spelled in capitals on purpose: the subtree check has to ignore case to refuse
    // this target.
    FileHelper::CopyDirectory((root / "src").string(), (root / "SRC" / "a" / "copy").string());
    FAIL() << "expected a failure";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "父目录不能拷贝到子目录！");
  }
  // A missing source is no error, and the target folder is not created either.
  FileHelper::CopyDirectory((root / "missing").string(), (root / "out").string());
  EXPECT_FALSE(fs::exists(root / "out"));
}

TEST_F(FileHelperTest, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
  const fs::path target = root / "src" / "top.txt";
  const std::string text = "replaced";
  FileHelper::WriteAllBytesAtomic(target.string(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  EXPECT_EQ(Read(target), "replaced");
  std::vector<std::string> files;
  FileHelper::GetAllFiles(files, (root / "src").string());
  // The tree still has its four files; a temporary left beside the target would make five.
  EXPECT_EQ(files.size(), 4u);
  // The parent folder does not exist, and the write reports that as an Exception instead of
  // creating it.
  EXPECT_THROW(FileHelper::WriteAllBytesAtomic((root / "nofolder" / "x").string(), {}), Exception);
}

}  // namespace
