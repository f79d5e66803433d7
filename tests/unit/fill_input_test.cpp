// The scanner's input: read in blocks, with what a chunk did not take given
// back to its source, and the work on a long token growing with its length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "tests/unit/scanner_fixture.h"

namespace {

class ScannerInput : public ScannerChunk {
 protected:
  // The scanner's reads and moved bytes while compiling `text` as one chunk.
  scanner_counts work_of(const std::string &text) {
    scanner_counts before = scanner_reads();
    compile(text);
    scanner_counts after = scanner_reads();
    return {after.reads - before.reads, after.moved - before.moved, after.looks - before.looks};
  }
  // Compiles one chunk from `f`; returns the rest of the stream.
  std::string chunk_then_rest(FILE *f) {
    release();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    count = fill(code, scope, quads, f, nullptr, 0);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    std::string rest;
    for (int c; (c = std::getc(f)) != EOF;) rest += char(c);
    return rest;
  }
};

TEST_F(ScannerInput, LongTokensCostWorkInProportionToTheirLength) {
  // A name, a comment, a label and a run of blanks, 20 KB and ten times
  // that: the work on the longer is at most about ten times the work on the
  // shorter, where reading a byte at a time made it a hundred times.
  const char *shapes[][2] = {{"", " ."}, {"\"", "\" ."}, {"%", " ."}, {"1", " ."}, {"", "1 ."}};
  const char fill[] = {'a', 'c', 'l', '0', ' '};
  for (int k = 0; k < 5; ++k) {
    std::string small = shapes[k][0] + std::string(20000, fill[k]) + shapes[k][1];
    std::string large = shapes[k][0] + std::string(200000, fill[k]) + shapes[k][1];
    scanner_counts a = work_of(small);
    scanner_counts b = work_of(large);
    SCOPED_TRACE(k);
    EXPECT_LE(b.reads, a.reads + 8);
    EXPECT_LE(b.moved, 12 * a.moved + 200000);
    EXPECT_LE(b.moved, 3 * 200000u);
  }
}

TEST_F(ScannerInput, AStringGivesBackWhatTheChunkDidNotTake) {
  // The byte after a period is read ahead and is taken; the rest stays.
  EXPECT_EQ(compile("1 2 ADD . 3 4 ADD ."), "3 4 ADD .");
  EXPECT_EQ(compile("1 2 ADD .\n3 4 ADD ."), "3 4 ADD .");
  EXPECT_EQ(compile("ENDX 1 ."), " 1 .");
  std::string longer = "1 . " + std::string(5000, 'x') + " .";
  EXPECT_EQ(compile(longer), longer.substr(4));
}

TEST_F(ScannerInput, AFileGivesBackWhatTheChunkDidNotTake) {
  FILE *f = std::tmpfile();
  std::string tail = std::string(3000, 'y') + " .\n";
  std::fputs(("1 2 ADD . 3 .\n" + tail).c_str(), f);
  std::rewind(f);
  EXPECT_EQ(chunk_then_rest(f), "3 .\n" + tail);
  std::fclose(f);
}

TEST_F(ScannerInput, APipeGivesBackWhatTheChunkDidNotTake) {
  int fd[2];
  ASSERT_EQ(pipe(fd), 0);
  std::string text = "1 2 ADD . 3 .\n4 .\n";
  ASSERT_EQ(write(fd[1], text.data(), text.size()), ssize_t(text.size()));
  close(fd[1]);
  FILE *f = fdopen(fd[0], "r");
  EXPECT_EQ(chunk_then_rest(f), "3 .\n4 .\n");
  std::fclose(f);
}

TEST_F(ScannerInput, APipeIsNotReadBeyondTheLineThatEndsAChunk) {
  // The writer waits for the chunk to be compiled before it writes more:
  // a read beyond the line would wait for ever.
  int fd[2];
  ASSERT_EQ(pipe(fd), 0);
  std::string line = "1 2 ADD .\n";
  ASSERT_EQ(write(fd[1], line.data(), line.size()), ssize_t(line.size()));
  FILE *f = fdopen(fd[0], "r");
  testing::internal::CaptureStdout();
  count = fill(code, scope, quads, f, nullptr, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(count, 4);
  std::string more = "5 .\n";
  ASSERT_EQ(write(fd[1], more.data(), more.size()), ssize_t(more.size()));
  close(fd[1]);
  EXPECT_EQ(chunk_then_rest(f), "");
  EXPECT_EQ(count, 2);
  std::fclose(f);
}

// Long tokens that the scanner's buffer cannot hold at first: the buffer is
// refilled and moved while they are read, at every offset the shift gives.
// Each text ends at the end of input, so that every one starts with a
// buffer of the first size.
class ScannerRefill : public ScannerInput {
 protected:
  enum source_kind { TEXT, FILE_SOURCE, PIPE };
  void compile_from(const std::string &text, source_kind kind) {
    if (kind == TEXT) {
      compile(text);
      return;
    }
    FILE *f = nullptr;
    if (kind == FILE_SOURCE) {
      f = std::tmpfile();
      std::fwrite(text.data(), 1, text.size(), f);
      std::rewind(f);
    } else {
      int fd[2];
      ASSERT_EQ(pipe(fd), 0);
      // A pipe holds more than the longest text here.
      ASSERT_EQ(write(fd[1], text.data(), text.size()), ssize_t(text.size()));
      close(fd[1]);
      f = fdopen(fd[0], "r");
    }
    release();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    count = fill(code, scope, quads, f, nullptr, 0);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    std::fclose(f);
  }
  static std::string letters(size_t n) {
    std::string s(n, 'a');
    for (size_t k = 0; k < n; ++k) s[k] = char('a' + (k * 7 + k / 26) % 26);
    return s;
  }
  std::string comment_text(const space &r) {
    return r.shape_pointer ? static_cast<const char *>(r.shape_pointer) : "";
  }
};

constexpr size_t LENGTHS[] = {16383, 16384, 16385, 16400, 32767, 32768, 32769};
constexpr size_t SHIFTS[] = {0, 1, 11, 255, 256, 4095};

TEST_F(ScannerRefill, QuotedNamesAreReadWholeAcrossRefills) {
  struct form {
    const char *opener;
    i32 rank;
    u16 tag;
  };
  const form forms[] = {{"\x02", VARIABLE, TAG_SGIG},   {"@\x02", ADDRESS, TAG_SGIG},
                        {"\x02_", VARIABLE, TAG_SAIG},  {"@\x02$", ADDRESS, TAG_SAIL},
                        {"@\x02.", ADDRESS, TAG_SLIL}};
  for (source_kind kind : {TEXT, FILE_SOURCE, PIPE})
    for (size_t n : LENGTHS)
      for (size_t shift : SHIFTS)
        for (const form &f : forms) {
          SCOPED_TRACE(testing::Message() << "source " << kind << ", length " << n << ", shift "
                                          << shift << ", opener " << f.opener + (f.opener[0] == '@'));
          std::string name = letters(n);
          compile_from(std::string(shift, ' ') + f.opener + name + "\x03", kind);
          ASSERT_EQ(count, 3);
          EXPECT_EQ(code[0].rank, f.rank);
          EXPECT_EQ(scope_tag_of(code[0]), f.tag);
          EXPECT_EQ(name_of(code[0]), name);
          EXPECT_EQ(code[0].elements, n);
        }
}

TEST_F(ScannerRefill, StringsCommentsAndNestedConstantsAreReadWholeAcrossRefills) {
  for (source_kind kind : {TEXT, FILE_SOURCE, PIPE})
    for (size_t n : LENGTHS)
      for (size_t shift : SHIFTS) {
        SCOPED_TRACE(testing::Message() << "source " << kind << ", length " << n << ", shift "
                                        << shift);
        std::string lead(shift, ' ');
        std::string text = letters(n);
        compile_from(lead + "'" + text + "'", kind);
        ASSERT_EQ(count, 3);
        ASSERT_EQ(code[0].elements, n);
        // The items' block, grown by doubling, fits the items once closed.
        EXPECT_EQ(blocksize(code[0].data_pointer), n * sizeof(element));
        std::string got(n, ' ');
        for (size_t k = 0; k < n; ++k) got[k] = char(items(code[0])[k].a);
        EXPECT_EQ(got, text);

        compile_from(lead + "\"" + text + "\"", kind);
        ASSERT_EQ(count, 3);
        EXPECT_EQ(opcode_of(code[0]), OP_NOOP);
        EXPECT_EQ(comment_text(code[0]), text);

        // Items of 11 bytes, so that one spans each refill somewhere.
        std::string nested = "(";
        u32 items_in = 0;
        for (; nested.size() < n; ++items_in) nested += "(1 'ab' 2) ";
        compile_from(lead + nested + ")", kind);
        ASSERT_EQ(count, 3);
        EXPECT_EQ(code[0].elements, items_in);
      }
}

TEST_F(ScannerRefill, LongTokensOpenAtTheEndOfInputAreScannedOnce) {
  // The text of an unclosed comment is echoed as it stands. Every byte is
  // looked at a few times at most (after a refill the scanner looks at the
  // unfinished token again): scanning each byte again to the end of
  // input made an unclosed comment of 40 KB take half a minute.
  const char *openers[] = {"\x02", "@\x02$", "'", "\"", "("};
  for (size_t n : {size_t(16385), size_t(40000)})
    for (const char *opener : openers) {
      SCOPED_TRACE(testing::Message() << "length " << n << ", opener " << opener);
      std::string text = letters(n);
      if (opener[0] == '(') {
        text.clear();
        while (text.size() < n) text += "(1 'ab' 2) ";
      }
      scanner_counts before = scanner_reads();
      compile_from(std::string(11, ' ') + opener + text, FILE_SOURCE);
      scanner_counts after = scanner_reads();
      EXPECT_LE(after.looks - before.looks, 8 * text.size() + 100);
      ASSERT_GE(count, 2);
      EXPECT_EQ(opcode_of(code[count - 2]), OP_ENDPROCESS);
      if (opener[0] == '"') {
        EXPECT_EQ(out, text);
      }
    }
}

}  // namespace
