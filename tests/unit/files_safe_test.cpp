// Files written whole or not at all, and files read as streams.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "front/files.h"
#include "tests/unit/temp_dir.h"

namespace {

// A file that cannot be opened reads as the empty string, so a comparison with non-empty text also
// shows that the file exists.
std::string contents(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream closes when the function returns, so the text is in the file before the test's next
// step. Truncating keeps the mode of a file that exists already.
void put(const char *path, const char *text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
mode_t mode_of(const char *path) {
  struct stat st;
  EXPECT_EQ(stat(path, &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs in a fresh directory; `names` lists what it holds, hidden names too.
class FilesStaged : public TempDirTest {
 protected:
  std::string names() {
    // The listing goes to a file beside the directory, not in it, so it never lists itself. The
    // path stands in single quotes, so it must not hold one.
    std::string cmd = "ls -A '" + dir + "' > '" + dir + ".ls'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::string list = contents((dir + ".ls").c_str());
    std::remove((dir + ".ls").c_str());
    return list;
  }
};

TEST_F(FilesStaged, TheOldFileStaysUntilTheNewOneIsComplete) {
  put("ws", "old");
  // A mode that the common umask 022 would not give (that makes 0644), so the check after the
  // commit shows that the old file's mode was carried over.
  ASSERT_EQ(chmod("ws", 0640), 0);
  staged_file s;
  ASSERT_TRUE(stage_file("ws", &s));
  std::fputs("new text", s.f);
  // Without the flush the text could still sit in the stdio buffer, and the next check would pass
  // even if the stream wrote straight into the old file.
  std::fflush(s.f);
  EXPECT_EQ(contents("ws"), "old");
  EXPECT_TRUE(commit_staged(&s));
  EXPECT_EQ(contents("ws"), "new text");
  EXPECT_EQ(mode_of("ws"), mode_t(0640));
  EXPECT_EQ(names(), "ws\n");
}

TEST_F(FilesStaged, ANewFileGetsTheModeOfTheUmask) {
  mode_t before = umask(027);
  staged_file s;
  bool made = stage_file("fresh", &s);
  // The umask belongs to the whole process, so it is put back before an assertion can leave the
  // test. The commit runs after this, so the expected 0640 (0666 without 027) has to come from the
  // umask during staging.
  umask(before);
  ASSERT_TRUE(made);
  std::fputs("x", s.f);
  EXPECT_TRUE(commit_staged(&s));
  EXPECT_EQ(mode_of("fresh"), mode_t(0640));
  EXPECT_EQ(names(), "fresh\n");
}

TEST_F(FilesStaged, AWriteThatFailsLeavesTheOldFileAndNoNewOne) {
  put("ws", "old");
  staged_file s;
  ASSERT_TRUE(stage_file("ws", &s));
  // The soft limit only: a lowered hard limit could not be raised again.
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  struct rlimit small{16, limit.rlim_max};
  // By default SIGXFSZ ends the process; when it is ignored, the write beyond the limit fails with
  // an error instead.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // This makes 2400 bytes, which may all fit in the stdio buffer; the failure may then appear only
  // when the commit flushes, so the results here are not looked at.
  for (int k = 0; k < 100; ++k) std::fputs("more than sixteen bytes ", s.f);
  bool ok = commit_staged(&s);
  // The limit goes back before the signal's action, so no write meets the small limit with the
  // default action in force. Both are restored before the checks, which write files themselves.
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(ok);
  EXPECT_EQ(contents("ws"), "old");
  EXPECT_EQ(names(), "ws\n");
}

TEST_F(FilesStaged, ALinkStaysALinkAndItsFileIsReplaced) {
  ASSERT_EQ(mkdir("sub", 0700), 0);
  put("sub/real", "old");
  ASSERT_EQ(symlink("sub/real", "link"), 0);
  staged_file s;
  ASSERT_TRUE(stage_file("link", &s));
  std::fputs("new", s.f);
  EXPECT_TRUE(commit_staged(&s));
  // lstat looks at the link itself, where stat would follow it and report the plain file.
  struct stat st;
  ASSERT_EQ(lstat("link", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(contents("sub/real"), "new");
  EXPECT_EQ(names(), "link\nsub\n");
}

TEST_F(FilesStaged, ADeviceIsWrittenDirectly) {
  staged_file s;
  ASSERT_TRUE(stage_file("/dev/null", &s));
  // An empty temporary name shows that the stream writes to the device itself, with no second file
  // to move into its place.
  EXPECT_EQ(s.temp[0], '\0');
  std::fputs("gone", s.f);
  EXPECT_TRUE(commit_staged(&s));
}

TEST_F(FilesStaged, NamesThatCannotBeWrittenAreRefusedFirst) {
  ASSERT_EQ(mkdir("adir", 0700), 0);
  staged_file s;
  EXPECT_FALSE(stage_file("", &s));
  EXPECT_FALSE(stage_file("adir", &s));
  EXPECT_FALSE(stage_file("nodir/ws", &s));
  // Root passes the permission check on a read-only file, so this case means something only for
  // other users.
  if (geteuid() != 0) {
    put("locked", "old");
    ASSERT_EQ(chmod("locked", 0444), 0);
    EXPECT_FALSE(stage_file("locked", &s));
    EXPECT_EQ(contents("locked"), "old");
  }
  EXPECT_EQ(names(), geteuid() != 0 ? "adir\nlocked\n" : "adir\n");
}

TEST_F(FilesStaged, WhatOpensIsReadAsAStreamAndADirectoryIsRefused) {
  put("plain", "text");
  ASSERT_EQ(mkdir("adir", 0700), 0);
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  FILE *f = open_for_reading("plain");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 't');
  std::fclose(f);
  f = open_for_reading("/dev/null");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), EOF);
  EXPECT_FALSE(std::ferror(f));
  std::fclose(f);
  // The open waits for the writer; the reader takes all it writes.
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    int fd = open("pipe", O_WRONLY);
    bool whole = fd >= 0 && write(fd, "abc", 3) == 3;
    // _exit skips the exit handlers and the stdio buffers that the child copied from the test
    // process, which would otherwise be run or written twice.
    _exit(whole ? 0 : 1);
  }
  f = open_for_reading("pipe");
  ASSERT_NE(f, nullptr);
  char got[8] = {};
  // Eight bytes are asked for, so fread goes on until end of file, which comes when the child
  // exits and its end closes.
  EXPECT_EQ(std::fread(got, 1, sizeof got, f), 3u);
  EXPECT_STREQ(got, "abc");
  std::fclose(f);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(open_for_reading("adir"), nullptr);
  EXPECT_EQ(open_for_reading("absent"), nullptr);
}

}  // namespace
