// Name mapping, the file handle routines' results and the string edit routines.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "Harness.h"
#include "platform/FileSystem.h"
#include "support/FileHandles.h"
#include "support/StringEdit.h"

namespace glimra {
namespace {

using testing::TempDir;

TEST(NameMapping, ResolvesEachComponentIgnoringCaseExactMatchFirst) {
  TempDir dir;
  dir.write("data.bin", "x");
  dir.write("Sub/File.txt", "x");
  dir.write("sub/file.txt", "x");
  dir.write("mixed/b.TXT", "x");
  dir.write("mixed/B.txt", "x");
  dir.write("EXACT.TXT", "x");
  dir.write("exact.txt", "x");
  const std::pair<std::string, std::string> cases[] = {
      {"DATA.BIN", "data.bin"},
      {std::string("DATA.BIN\0", 9), "data.bin"},  // the NUL ends the name
      {"SUB\\FILE.TXT", "Sub/File.txt"},           // the first in byte order
      {"sub\\file.txt", "sub/file.txt"},           // an exact match wins
      {"MIXED\\B.TXT", "mixed/B.txt"},
      {"EXACT.TXT", "EXACT.TXT"},
      {"NOSUCH\\DATA.BIN", "NOSUCH/DATA.BIN"},  // left as given below a missing one
      {".\\DATA.BIN", "./data.bin"},
      {"NEW.GL", "NEW.GL"},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(platform::mapName(name), path) << name;
  const std::string root =
      platform::mapName("\\" + dir.path().relative_path().string() + "\\DATA.BIN");
  EXPECT_EQ(root, (dir.path() / "data.bin").string());
}

TEST(FileHandles, ReadGivesShortTransferAtTheEndAndErrorCodesOnFailure) {
  TempDir dir;
  dir.write("f.bin", std::string(100, 'a'));
  const auto opened = support::openFile(std::string("F.BIN\0", 6), 0, 0);
  ASSERT_EQ(opened.error, 0);
  std::uint8_t buffer[80];
  auto r = support::readFile(opened.handle, buffer, 80);
  EXPECT_EQ(r.bytesMoved, 80);
  EXPECT_EQ(r.error, 0);
  r = support::readFile(opened.handle, buffer, 80);
  EXPECT_EQ(r.bytesMoved, 20);
  EXPECT_EQ(r.error, -1);
  r = support::readFile(opened.handle, buffer, 80);
  EXPECT_EQ(r.bytesMoved, 0);
  EXPECT_EQ(r.error, -1);
  support::closeFile(opened.handle);

  const auto missing = support::openFile("MISSING.BIN", 0, 0);
  EXPECT_EQ(missing.handle, 0);
  EXPECT_EQ(missing.error, ENOENT);
  std::filesystem::create_directory("adir");
  const auto directory = support::openFile("ADIR", 0, 0);
  EXPECT_EQ(directory.handle, 0);
  EXPECT_EQ(directory.error, EISDIR);
  r = support::readFile(opened.handle, buffer, 80);  // closed by now
  EXPECT_EQ(r.bytesMoved, 0);
  EXPECT_EQ(r.error, EBADF);
}

TEST(FileHandles, CreateEmptiesAMatchingFileAndAFullDiskIsAShortWriteOrError) {
  TempDir dir;
  dir.write("out.gl", "old contents");
  const auto created = support::createFile(std::string("OUT.GL\0", 7), 0);
  ASSERT_EQ(created.error, 0);
  const std::uint8_t record[3] = {'a', 13, 10};
  EXPECT_EQ(support::writeFile(created.handle, record, 3).error, 0);
  support::closeFile(created.handle);
  EXPECT_EQ(dir.read("out.gl"), "a\r\n");
  EXPECT_FALSE(std::filesystem::exists("OUT.GL"));

  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const auto w = support::writeFile(static_cast<support::Handle>(full), record, 3);
  EXPECT_EQ(w.bytesMoved, 0);
  EXPECT_EQ(w.error, ENOSPC);
  ::close(full);
  EXPECT_EQ(support::openModeByte(2, 3), 0x32);
  EXPECT_EQ(support::openModeByte(7, 15), 0x73);
}

TEST(FileSystem, ProbeLengthReportsSizesAndFailures) {
  TempDir dir;
  dir.write("five.txt", "12345");
  EXPECT_EQ(platform::probeLength("FIVE.TXT").length, 5u);
  EXPECT_EQ(platform::probeLength("FIVE.TXT").error, 0);
  EXPECT_EQ(platform::probeLength("").error, ENOENT);
  EXPECT_EQ(platform::probeLength("NONE").error, ENOENT);
  EXPECT_EQ(platform::probeLength(std::string(300, 'A')).error, ENAMETOOLONG);
  // A sparse file past 2^32 bytes.
  { std::ofstream("big.bin"); }
  std::filesystem::resize_file("big.bin", (std::uint64_t{1} << 32) + 7);
  EXPECT_EQ(platform::probeLength("BIG.BIN").length, (std::uint64_t{1} << 32) + 7);
}

TEST(StringEdit, RemoveCharAndRemoveRange) {
  std::string t = " A B  C ";
  EXPECT_EQ(support::removeChar(t, ' '), 3u);
  EXPECT_EQ(t, "ABC");
  std::string e;
  EXPECT_EQ(support::removeChar(e, ' '), 0u);
  EXPECT_EQ(support::removeRange(e, 0, 255), 0u);
  std::string bytes = "a\x01z\x7f\xff{A";
  EXPECT_EQ(support::removeRange(bytes, 123, 255), 4u);  // unsigned: 127, 255 and { go
  EXPECT_EQ(bytes, "a\x01zA");
  EXPECT_EQ(support::removeRange(bytes, 0, 31), 3u);
  EXPECT_EQ(bytes, "azA");
}

}  // namespace
}  // namespace glimra
