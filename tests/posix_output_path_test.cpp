// Where output paths lead, asked in-process: tidy spellings, the process's
// own descriptors, link chains and name limits.
#include "posix_output_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tim_fixture.h"

namespace fs = std::filesystem;

namespace {

// Tidying works on the text alone: repeated slashes, `.` parts and a trailing slash can go without
// changing where the path leads.
TEST(OutputPathTest, TidyDropsRepeatedSlashesAndDots)
{
  struct row {
    const char* path;
    const char* tidied;
  };
  // The last row keeps `..` as written. If `fd` were a symbolic link, `fd/..` would be the parent
  // of its target, so cutting the pair out by text could name a different directory.
  const row rows[] = {
      {"/dev//fd/./1", "/dev/fd/1"},
      {"//dev/stdout", "/dev/stdout"},
      {"a/./b//c", "a/b/c"},
      {"./name", "name"},
      {"dir/", "dir"},
      {"/dev/fd/../fd/1", "/dev/fd/../fd/1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(tidy_path(r.path), r.tidied);
  }
}

TEST(OutputPathTest, SplitsDirectoryAndName)
{
  struct row {
    const char* path;
    const char* directory;
    const char* name;
  };
  // The split is at the last slash and nothing is tidied on the way, so `/a//name` keeps one slash
  // in its directory, `/a/`. A bare name gets `.` and a name in the root gets `/`, which leaves a
  // directory that can be opened in both cases, while `dir/` gives an empty name.
  const row rows[] = {
      {"name", ".", "name"},       {"/name", "/", "name"},
      {"a/b/name", "a/b", "name"}, {"dir/", "dir", ""},
      {"/a//name", "/a/", "name"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(directory_of(r.path), r.directory);
    EXPECT_EQ(name_of(r.path), r.name);
  }
}

TEST(OutputPathTest, KnowsTheProcessOwnDescriptorSpellings)
{
  const std::string pid = std::to_string(::getpid());
  // A number sure to differ from this process's own: 1, or 2 when the test itself runs as process
  // 1, as it can in a container.
  const std::string other_pid = std::to_string(::getpid() == 1 ? 2 : 1);
  struct row {
    std::string path;
    int descriptor;
  };
  const row rows[] = {
      {"/dev/stdin", 0},
      {"/dev//stdout", 1},
      {"/dev/./stderr", 2},
      {"/dev/fd/7", 7},
      {"/proc/self/fd/12", 12},
      {"/proc/thread-self/fd/3", 3},
      {"/proc/" + pid + "/fd/4", 4},
      {"/proc/" + pid + "/task/" + pid + "/fd/5", 5},
      {"/dev/fd/123456789", 123456789},
      {"/dev/fd/1234567890", -1},  // more digits than a descriptor has
      {"/dev/fd/1x", -1},
      {"/dev/fd/", -1},
      {"/dev/fd/-1", -1},
      {"/proc/" + other_pid + "/fd/3", -1},
      {"/tmp/fd/1", -1},
      {"dev/fd/1", -1},
      {"/dev/stdout/1", -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    // With false the spelling alone decides. That is why 7, 12 or even 123456789 is expected back
    // although nothing here opens such a descriptor.
    EXPECT_EQ(own_descriptor(r.path, false), r.descriptor);
  }
}

// A stand-in for /proc/sys/fs: every protection at `setting_value`, and a
// count of the reads, which only a shared directory may cause.
int setting_value = 0;
int setting_reads = 0;
// The setting's name is ignored, so these tests show whether a setting was read and how its value
// counts, but not which one was asked for.
int stand_in_setting(const char*)
{
  ++setting_reads;
  return setting_value;
}

// Statuses are made up rather than read from disk, so the ownership cases need neither root nor
// several real users. Fields other than mode and owner stay zero.
struct stat status_with(mode_t mode, uid_t owner)
{
  struct stat info {};
  info.st_mode = mode;
  info.st_uid = owner;
  return info;
}

// Three different users, none of them root, so that a match with the caller and a match with the
// directory's owner cannot be mistaken for each other.
constexpr uid_t caller = 1002;
constexpr uid_t other = 1001;
constexpr uid_t dir_owner = 1003;

// A link is protected when its directory is both sticky and world-writable, its owner is neither
// the caller nor the directory's owner, and the setting is not 0. The setting comes last: rows
// that fail an earlier condition expect no read at all.
TEST(OutputPathTest, LinksInSharedDirectoriesFollowTheKernelsRule)
{
  struct row {
    const char* name;
    mode_t directory_mode;
    uid_t link_owner;
    int setting;
    bool is_protected;
    bool reads_setting;
  };
  const row rows[] = {
      {"another user's link in /tmp", S_IFDIR | 01777, other, 1, true, true},
      {"the same, protection off", S_IFDIR | 01777, other, 0, false, true},
      {"the caller's own link", S_IFDIR | 01777, caller, 1, false, false},
      {"the directory owner's link", S_IFDIR | 01777, dir_owner, 1, false,
       false},
      {"a sticky directory only the group writes", S_IFDIR | 01770, other, 2,
       false, false},
      {"a world-writable directory, not sticky", S_IFDIR | 0777, other, 1,
       false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    setting_value = r.setting;
    // The counter is shared by all rows, so without this reset a read in the first row would count
    // as one in every later row.
    setting_reads = 0;
    EXPECT_EQ(link_is_protected(status_with(r.directory_mode, dir_owner),
                                status_with(S_IFLNK | 0777, r.link_owner),
                                caller, stand_in_setting),
              r.is_protected);
    EXPECT_EQ(setting_reads != 0, r.reads_setting);
  }
  // Root is not exempt.
  setting_value = 1;
  // User 0 is the caller and the directory's owner here, but the link belongs to 1001, which
  // matches neither, so the ordinary ownership rule still protects it.
  EXPECT_TRUE(link_is_protected(status_with(S_IFDIR | 01777, 0),
                                status_with(S_IFLNK | 0777, other), 0,
                                stand_in_setting));
}

// For files and FIFOs, 1 covers sticky directories that everyone can write and 2 adds those only a
// group can. Devices ignore the setting: refused in the world-writable directory even at 0,
// allowed in the group-writable one even at 2. Owning the file or the directory lifts the rule.
TEST(OutputPathTest, FilesInSharedDirectoriesFollowTheKernelsRule)
{
  struct row {
    const char* name;
    mode_t directory_mode;
    mode_t file_type;
    uid_t file_owner;
    int setting;
    bool is_protected;
  };
  const row rows[] = {
      {"a file, world-writable, at 1", 01777, S_IFREG, other, 1, true},
      {"a file, world-writable, at 0", 01777, S_IFREG, other, 0, false},
      {"a file, group-writable, at 1", 01770, S_IFREG, other, 1, false},
      {"a file, group-writable, at 2", 01770, S_IFREG, other, 2, true},
      {"a FIFO, world-writable, at 1", 01777, S_IFIFO, other, 1, true},
      {"a FIFO, group-writable, at 2", 01770, S_IFIFO, other, 2, true},
      {"a FIFO, group-writable, at 1", 01770, S_IFIFO, other, 1, false},
      {"a device, world-writable, at 0", 01777, S_IFCHR, other, 0, true},
      {"a device, group-writable, at 2", 01770, S_IFCHR, other, 2, false},
      {"the caller's file", 01777, S_IFREG, caller, 2, false},
      {"the directory owner's file", 01777, S_IFREG, dir_owner, 2, false},
      {"not sticky", 0777, S_IFREG, other, 2, false},
      {"sticky, writable by its owner only", 01755, S_IFREG, other, 2, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    setting_value = r.setting;
    // The file's own mode is 0666, open to everyone, so a refusal can come only from the
    // directory's mode, the owners and the setting.
    EXPECT_EQ(
        open_is_protected(status_with(S_IFDIR | r.directory_mode, dir_owner),
                          status_with(r.file_type | 0666, r.file_owner), caller,
                          stand_in_setting),
        r.is_protected);
  }
}

// This is the rule for removing or renaming an entry, not for opening it. It takes no setting, and
// the sticky bit is enough: the group's 01770 directory keeps the file too, where the link rule
// above lets such a directory pass.
TEST(OutputPathTest, StickyDirectoryKeepsOthersFilesFromTheUnprivileged)
{
  struct row {
    const char* name;
    mode_t directory_mode;
    uid_t file_owner;
    uid_t directory_owner;
    bool kept;
  };
  const row rows[] = {
      {"another user's file", 01777, other, dir_owner, true},
      {"the caller's file", 01777, caller, dir_owner, false},
      {"in the caller's directory", 01777, other, caller, false},
      {"a group's sticky directory", 01770, other, dir_owner, true},
      {"not sticky", 0777, other, dir_owner, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(
        sticky_keeps(status_with(S_IFDIR | r.directory_mode, r.directory_owner),
                     status_with(S_IFREG | 0666, r.file_owner), caller),
        r.kept);
  }
}

class OutputPathLinkTest : public scratch_test {
 protected:
  std::string at(const std::string& name) const
  {
    return (dir / name).string();
  }
  // The target is stored as plain text and need not exist, so links can be made in any order and
  // can dangle or form a loop. A relative target is read from the link's own directory.
  void link(const std::string& target, const std::string& name) const
  {
    fs::create_symlink(target, dir / name);
  }
};

TEST_F(OutputPathLinkTest, ALinkThroughAnotherNameIsADescriptorOnlyIfItIsOne)
{
  link("/proc/self/fd", "fd_dir");
  std::ofstream(dir / "plain").put('x');
  // The entry is a link in /proc, so it counts once the directory resolves.
  EXPECT_EQ(own_descriptor(at("fd_dir/1"), true), 1);
  // Unresolved, the path is just a name below the scratch directory and matches none of the known
  // spellings.
  EXPECT_EQ(own_descriptor(at("fd_dir/1"), false), -1);
  // A number as the last part is not enough; the directory holding it must lead to the process's
  // descriptors.
  EXPECT_EQ(own_descriptor(at("1"), true), -1);
}

TEST_F(OutputPathLinkTest, FollowsLinkChainsByName)
{
  // The temporary stream closes at the end of this statement, so the single byte is in the file
  // before its status is read below. The size check at the end relies on it.
  std::ofstream(dir / "plain").put('x');
  link("plain", "to_plain");
  link(at("plain"), "absolute");
  link("chain2", "chain1");
  link("missing", "chain2");
  link("loop_b", "loop_a");
  link("loop_a", "loop_b");
  link("/dev/stdout", "to_stdout");
  link("/proc/self/fd", "fd_dir");
  // The kernel's own limit: forty links are followed, a forty-first is not.
  link("plain", "hop1");
  // Each link points to the one before and `hop1` to `plain`, so the number in a name is the count
  // of links to follow: `hop40` takes forty, `hop41` forty-one.
  for (int hop = 2; hop <= 41; ++hop)
    link("hop" + std::to_string(hop - 1), "hop" + std::to_string(hop));

  struct stat plain {};
  ASSERT_EQ(::stat(at("plain").c_str(), &plain), 0);

  // found: the end of the chain is the file `plain`, whose status the
  // resolution hands on (so nothing asks about its name again).
  struct row {
    const char* name;
    std::string path;
    bool ok;
    int descriptor;
    std::string resolved;
    bool found;
  };
  // A missing end is still a success, with `found` false, since an output may yet be created
  // there. Loops, overlong chains and a file in a directory's place fail outright.
  const row rows[] = {
      {"a regular file", at("plain"), true, -1, at("plain"), true},
      {"a missing file", at("new"), true, -1, at("new"), false},
      {"a relative link", at("to_plain"), true, -1, at("plain"), true},
      {"an absolute link", at("absolute"), true, -1, at("plain"), true},
      {"a chain to nothing yet", at("chain1"), true, -1, at("missing"), false},
      {"a loop", at("loop_a"), false, -1, "", false},
      {"a link to standard output", at("to_stdout"), true, 1, "", false},
      {"a descriptor through a linked directory", at("fd_dir/1"), true, 1, "",
       false},
      {"forty links", at("hop40"), true, -1, at("plain"), true},
      {"forty-one links", at("hop41"), false, -1, "", false},
      {"a file used as a directory", at("plain/name"), false, -1, "", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const resolved_output resolved = resolve_output(r.path);
    EXPECT_EQ(resolved.ok, r.ok);
    if (!r.ok) continue;
    EXPECT_EQ(resolved.descriptor, r.descriptor);
    // When a descriptor is the answer, the path is left unchecked; the empty strings in those rows
    // are only fillers.
    if (r.descriptor < 0) {
      EXPECT_EQ(resolved.path, r.resolved);
    }
    EXPECT_EQ(resolved.found, r.found);
    EXPECT_FALSE(resolved.fixed);
    if (r.found) {
      EXPECT_TRUE(S_ISREG(resolved.status.st_mode));
      // Device and inode together identify a file, so equality shows the status is that of `plain`
      // itself and not of a link on the way.
      EXPECT_EQ(resolved.status.st_dev, plain.st_dev);
      EXPECT_EQ(resolved.status.st_ino, plain.st_ino);
      EXPECT_EQ(resolved.status.st_size, 1);
    }
  }
}

TEST_F(OutputPathLinkTest, NameFitsWhatTheFileSystemTakes)
{
  const int directory = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // An assertion that stops the test, since without an open directory no row below would mean
  // anything.
  ASSERT_GE(directory, 0);
  // Every Linux file system a scratch directory sits on takes 255 bytes.
  struct row {
    const char* name;
    std::size_t length;
    bool fits;
  };
  // 255 and 256 sit on either side of the limit, so a comparison that is off by one fails in one
  // of the two rows.
  const row rows[] = {
      {"one byte", 1, true},
      {"the least any system takes", 14, true},
      {"the longest", 255, true},
      {"one more", 256, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(name_fits(directory, std::string(r.length, 'n')), r.fits);
  }
  ::close(directory);
}

}  // namespace
