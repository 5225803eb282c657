// Files replaced whole: a committed write, one abandoned before the rename or after a failed
// write (the old file as it was, no temporary left), links, permissions, and devices, which are
// written into and never replaced.
#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

void Put(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

std::size_t FilesIn(const fs::path &folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicFile, ACommittedWriteReplacesTheFileAndKeepsItsPermissions) {
  TempFolder folder;
  const fs::path file = folder / "data.bin";
  Put(file, "old content");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  AtomicFileWriter writer(file);
  ASSERT_TRUE(writer.Ok());
  EXPECT_TRUE(writer.Write("new "));
  EXPECT_TRUE(writer.Write("content"));
  EXPECT_EQ(ReadFile(file), "old content");  // nothing shows before the commit
  EXPECT_TRUE(writer.Commit());
  EXPECT_EQ(ReadFile(file), "new content");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(FilesIn(folder.Path()), 1u);
}

TEST(AtomicFile, AnAbandonedSaveLeavesTheOldFileWhole) {
  TempFolder folder;
  const fs::path file = folder / "data.hex";
  Put(file, "old content");
  {
    AtomicFileWriter writer(file);
    writer.Write("half of it");
    // Interrupted with the new file complete beside the old one.
    EXPECT_FALSE(writer.Commit([&](const fs::path &temporary) {
      EXPECT_EQ(temporary.parent_path(), folder.Path());
      EXPECT_EQ(ReadFile(temporary), "half of it");
      return false;
    }));
  }
  EXPECT_EQ(ReadFile(file), "old content");
  { AtomicFileWriter dropped(file); dropped.Write("never committed"); }
  EXPECT_EQ(ReadFile(file), "old content");
  EXPECT_EQ(FilesIn(folder.Path()), 1u);

  // A folder that is not there: nothing to write into, nothing made.
  AtomicFileWriter nowhere(folder / "missing" / "data.bin");
  EXPECT_FALSE(nowhere.Ok());
  EXPECT_FALSE(nowhere.Write("x"));
  EXPECT_FALSE(nowhere.Commit());
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST(AtomicFile, ALinkStaysALinkAndADeviceIsNeverReplaced) {
  TempFolder folder;
  Put(folder / "real.srec", "old");
  fs::create_symlink(folder / "real.srec", folder / "link.srec");
  AtomicFileWriter writer(folder / "link.srec");
  writer.Write("new");
  ASSERT_TRUE(writer.Commit());
  EXPECT_TRUE(fs::is_symlink(folder / "link.srec"));
  EXPECT_EQ(ReadFile(folder / "real.srec"), "new");

  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  fs::create_symlink("/dev/full", folder / "full.bin");
  AtomicFileWriter full(folder / "full.bin");
  EXPECT_FALSE(full.Write("bytes that do not fit"));
  EXPECT_FALSE(full.Commit());
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  AtomicFileWriter null("/dev/null");
  EXPECT_TRUE(null.Write("gone"));
  EXPECT_TRUE(null.Commit());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
