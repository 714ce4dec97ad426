/*
 * Drives Y4mReader over hand-built Y4M streams and checks the pictures, counts and error texts
 * that come back. Y4mStream and PictureBytes supply the bytes, ReaderOver serves them from memory,
 * a file or a pipe, and a test then calls ReadHeader before it allocates a frame from the returned
 * VideoInfo and reads into it. Frames are usually filled with 0xEE first, so that CountWrongBytes
 * can tell fresh samples from leftovers. Frame numbers in calls and messages count from 0. The
 * source matters because the tests expect a known frame count and reads by position from files
 * only.
 */
#include "io/y4m_reader.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/frame.h"
#include "io/io_error.h"
#include "tests/io/io_test_support.h"

namespace zelkor {
namespace {

using test_support::Contains;
using test_support::ErrorOf;
using test_support::Layout;
using test_support::PictureSize;
using test_support::Y4mStream;

// Sequential reads, skips and header errors must come out alike for all three sources. Only kFile
// is expected to offer KnownFrameCount and ReadsByPosition.
enum class Source { kMemory, kFile, kPipe };
constexpr Source kAllSources[] = {Source::kMemory, Source::kFile, Source::kPipe};

const char* Name(Source source) {
  return source == Source::kMemory ? "memory" : source == Source::kFile ? "file" : "pipe";
}

// A reader over stream bytes held in memory, in a regular file or behind a pipe.
class ReaderOver {
 public:
  // The file case hands Y4mReader a path, so the reader opens the input itself. The other two hand
  // it a stream that is already open, and the second StreamOver argument chooses the pipe.
  ReaderOver(Source source, std::string bytes) {
    if (source == Source::kFile) {
      test_support::WriteFileBytes(dir_.File("in.y4m"), bytes);
      reader_ = std::make_unique<Y4mReader>(dir_.File("in.y4m"));
    } else {
      stream_ = std::make_unique<test_support::StreamOver>(std::move(bytes), source == Source::kPipe);
      reader_ = std::make_unique<Y4mReader>(stream_->Stream());
    }
  }
  Y4mReader& operator*() { return *reader_; }
  Y4mReader* operator->() { return reader_.get(); }

 private:
  // The order of these members matters: they are destroyed in reverse, so reader_ goes before the
  // stream it reads from, and the directory holding in.y4m goes last.
  test_support::TempDir dir_;
  std::unique_ptr<test_support::StreamOver> stream_;
  std::unique_ptr<Y4mReader> reader_;
};

// Tests pick entries by index, so a reordering changes what they cover. One picture takes 36, 270,
// 360 and 60 bytes in turn; the first is 24 luma bytes plus two chroma planes of 3x2. The second
// entry puts H before W and has no C parameter, which must read as 4:2:0. The last has an odd
// height, which 4:2:2 permits because it halves only the width.
const Layout kLayouts[] = {
    {"YUV4MPEG2 W6 H4 F25:1 C420jpeg", 6, 4, true},
    {"YUV4MPEG2 H10 W18 Ip", 18, 10, true},
    {"YUV4MPEG2 W18 H10 C422 F30:1", 18, 10, false},
    {"YUV4MPEG2 W6 H5 C422", 6, 5, false},
};

TEST(Y4mReaderTest, ReadsEveryPictureIntoThePlanesFromEverySource) {
  for (const Layout& layout : kLayouts) {
    for (Source source : kAllSources) {
      SCOPED_TRACE(std::string(layout.header) + " from " + Name(source));
      // The middle frame line carries parameters, so the reader has to find the end of that line
      // rather than assume six bytes, or the second and third pictures would be shifted.
      ReaderOver reader(source, Y4mStream(layout.header, layout.width, layout.height, layout.is420,
                                          {"", "Ixyz XFOO=1", ""}));
      const VideoInfo vi = reader->ReadHeader();
      EXPECT_EQ(vi.width, layout.width);
      EXPECT_EQ(vi.height, layout.height);
      EXPECT_EQ(vi.pixel_type, layout.is420 ? CS_YV12 : SampledPlanarType(CS_SAMPLING_422, 8));
      PVideoFrame frame = AllocateFrame(vi);
      for (int f = 0; f < 3; ++f) {
        // Filling again in each round wipes the previous picture, so a plane that the read left
        // untouched shows up as 0xEE instead of passing with old samples.
        test_support::FillWhole(*frame, vi, 0xEE);
        ASSERT_TRUE(reader->ReadFrame(*frame)) << "frame " << f;
        EXPECT_EQ(test_support::CountWrongBytes(*frame, vi, f, 0xEE), 0) << "frame " << f;
      }
      // A stream that ends exactly between frames is a normal end: ReadFrame returns false without
      // an error, and the failed attempt does not advance the frame number.
      EXPECT_FALSE(reader->ReadFrame(*frame));
      EXPECT_EQ(reader->NextFrameNumber(), 3);
    }
  }
}

TEST(Y4mReaderTest, TruncatedFrameIsNamedAfterTheCompleteOnes) {
  struct Cut {
    const char* what;
    std::string tail;  // appended after three complete frames
  };
  for (const Layout& layout : {kLayouts[0], kLayouts[2]}) {
    const size_t picture = PictureSize(layout.width, layout.height, layout.is420);
    const std::string whole = test_support::PictureBytes(3, picture);
    // The cuts stop at each stage of a fourth frame. "FRA" must count as truncated input, not as a
    // bad frame line, because no newline ended it. The luma cut leaves one full row and one byte,
    // 7 bytes for the 6x4 layout, and the last cut leaves 35 of its 36 bytes.
    const Cut cuts[] = {
        {"inside the FRAME line", "FRA"},
        {"after the FRAME line", "FRAME\n"},
        {"inside the luma", "FRAME\n" + whole.substr(0, layout.width + 1)},
        {"one byte short", "FRAME Ip\n" + whole.substr(0, picture - 1)},
    };
    for (const Cut& cut : cuts) {
      for (Source source : kAllSources) {
        SCOPED_TRACE(std::string(layout.header) + ", " + cut.what + ", " + Name(source));
        ReaderOver reader(
            source,
            Y4mStream(layout.header, layout.width, layout.height, layout.is420, {"", "", ""}) + cut.tail);
        const VideoInfo vi = reader->ReadHeader();
        PVideoFrame frame = AllocateFrame(vi);
        test_support::FillWhole(*frame, vi, 0xEE);
        // Damage at the end must not cost the frames before it: the three complete pictures still
        // have to arrive intact, and only the fourth read, frame 3, may fail.
        for (int f = 0; f < 3; ++f) {
          ASSERT_TRUE(reader->ReadFrame(*frame));
          EXPECT_EQ(test_support::CountWrongBytes(*frame, vi, f, 0xEE), 0);
        }
        const std::string error = ErrorOf([&] { reader->ReadFrame(*frame); });
        EXPECT_NE(error.find("input truncated in frame 3"), std::string::npos) << error;
      }
    }
  }
  // Pins the whole message once, with its byte counts: the stream has no complete frame, then a
  // frame line and 10 of the 36 bytes that a 6x4 4:2:0 picture needs.
  ReaderOver reader(Source::kMemory,
                    Y4mStream(kLayouts[0].header, 6, 4, true, {}) + "FRAME\n" + std::string(10, 'y'));
  const VideoInfo vi = reader->ReadHeader();
  PVideoFrame frame = AllocateFrame(vi);
  EXPECT_EQ(ErrorOf([&] { reader->ReadFrame(*frame); }),
            "input truncated in frame 0 (10 of 36 picture bytes)");
}

TEST(Y4mReaderTest, RefusesBadFrameLines) {
  struct BadLine {
    std::string line;
    const char* message;
  };
  // "FRAM" ends in a newline, so it is a wrong line and not truncated input. "FRAMEFRAME" shows
  // that the word must be followed by a space or the newline, and "frame" that case counts. In the
  // last case 6 bytes of "FRAME ", kMaxY4mLineBytes - 6 parameter bytes and the newline add up to
  // kMaxY4mLineBytes + 1.
  const BadLine cases[] = {
      {"FRAMX\n", "bad frame header in frame 1 (expected FRAME)"},
      {"FRAM\n", "bad frame header in frame 1"},
      {"FRAMEFRAME\n", "bad frame header in frame 1"},
      {"frame\n", "bad frame header in frame 1"},
      {"\n", "bad frame header in frame 1"},
      {"YUV4MPEG2 W6 H4\n", "bad frame header in frame 1"},
      {"FRAME " + std::string(5000, 'x') + "\n", "frame header too long in frame 1"},
      // One byte over the cap, newline included.
      {"FRAME " + std::string(kMaxY4mLineBytes - 6, 'x') + "\n", "frame header too long"},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 20));
    // One good frame comes first, so the message has to name frame 1. A full picture follows the
    // bad line, so the refusal can only come from the line itself and not from a lack of bytes.
    ReaderOver reader(Source::kMemory, Y4mStream(kLayouts[0].header, 6, 4, true, {""}) + c.line +
                                           test_support::PictureBytes(1, 36));
    const VideoInfo vi = reader->ReadHeader();
    PVideoFrame frame = AllocateFrame(vi);
    ASSERT_TRUE(reader->ReadFrame(*frame));
    const std::string error = ErrorOf([&] { reader->ReadFrame(*frame); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Parameters up to the cap are fine.
  const std::string longest = "FRAME " + std::string(kMaxY4mLineBytes - 7, 'x') + "\n";
  // Here the line is 6 + (kMaxY4mLineBytes - 7) + 1 bytes, exactly the cap, so together with the
  // last refused case this fixes the limit from both sides.
  ReaderOver reader(Source::kMemory, Y4mStream(kLayouts[0].header, 6, 4, true, {}) + longest +
                                         test_support::PictureBytes(0, 36));
  const VideoInfo vi = reader->ReadHeader();
  PVideoFrame frame = AllocateFrame(vi);
  test_support::FillWhole(*frame, vi, 0xEE);
  EXPECT_TRUE(reader->ReadFrame(*frame));
  EXPECT_EQ(test_support::CountWrongBytes(*frame, vi, 0, 0xEE), 0);
}

TEST(Y4mReaderTest, RefusesBadHeaders) {
  struct BadStream {
    std::string bytes;
    const char* message;
  };
  // The 5000 'x' bytes have no newline either, yet the answer must be "not a Y4M stream": the
  // opening word is judged before the length. Too long is reported only for a line that starts as
  // Y4M. The last case has no C parameter, so it is 4:2:0, which cannot halve a width of 7.
  const BadStream cases[] = {
      {"", "input is empty (no Y4M header)"},
      {std::string(5000, 'x'), "not a Y4M stream"},
      {"\x1a\x45\xdf\xa3 binary", "not a Y4M stream"},
      {"YUV4MPEG2 W6 H4", "input ends inside the Y4M header"},
      {"YUV4MPEG2 W6 H4 X" + std::string(5000, 'a') + "\n", "Y4M header too long"},
      {"YUV4MPEG2 W6 H4 C444alpha\n", "unsupported colour space \"C444alpha\""},
      {"YUV4MPEG2 W6 H4 C420p10 XYSCSS=420P12\n", "bit depth disagrees"},
      {"YUV4MPEG2 W7 H4\nFRAME\n", "odd width 7"},
  };
  for (const BadStream& c : cases) {
    for (Source source : kAllSources) {
      SCOPED_TRACE(c.bytes.substr(0, 20) + " from " + Name(source));
      // The reader is built outside ErrorOf, so even an empty input must be accepted at
      // construction; the error belongs to ReadHeader.
      ReaderOver reader(source, c.bytes);
      const std::string error = ErrorOf([&] { reader->ReadHeader(); });
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
}

TEST(Y4mReaderTest, KnowsTheFrameCountOnlyWhenTheFileSizeProvesIt) {
  const Layout& layout = kLayouts[2];
  auto stream = [&](const std::vector<std::string>& parameters) {
    return Y4mStream(layout.header, layout.width, layout.height, layout.is420, parameters);
  };
  struct Case {
    const char* what;
    Source source;
    std::string bytes;
    std::optional<int64_t> count;
  };
  // A count needs a file whose bytes after the header divide into plain frames, here 6 + 360 = 366
  // bytes each. "Ip" on the first frame adds 3 bytes and the partial frame adds 8, so neither size
  // fits. Zero frames is a proven count too, and differs from nullopt.
  const Case cases[] = {
      {"bare frame lines", Source::kFile, stream({"", "", ""}), 3},
      {"no frames", Source::kFile, stream({}), 0},
      {"parameters on the first frame", Source::kFile, stream({"Ip", "", ""}), std::nullopt},
      {"a partial frame at the end", Source::kFile, stream({"", ""}) + "FRAME\nxy", std::nullopt},
      {"a pipe", Source::kPipe, stream({"", "", ""}), std::nullopt},
      {"a stream without a descriptor", Source::kMemory, stream({"", "", ""}), std::nullopt},
  };
  // Parameters on a later frame line, as long as a whole frame: the size says 4 frames,
  // the stream holds 3. The count holds until that line is read, then it is gone.
  {
    SCOPED_TRACE("parameters on a later frame line");
    const size_t picture = test_support::PictureSize(layout.width, layout.height, layout.is420);
    // The parameters add a space, an 'X' and picture + 4 letters, 1 + 1 + 364 = 366 bytes, which
    // is exactly one more plain frame. The file size alone therefore suggests 4.
    ReaderOver reader(Source::kFile, stream({"", "", "X" + std::string(picture + 4, 'p')}));
    const VideoInfo vi = reader->ReadHeader();
    EXPECT_EQ(reader->KnownFrameCount(), 4);
    PVideoFrame frame = AllocateFrame(vi);
    ASSERT_TRUE(reader->ReadFrame(*frame));
    ASSERT_TRUE(reader->SkipFrame());
    EXPECT_EQ(reader->KnownFrameCount(), 4);
    ASSERT_TRUE(reader->ReadFrame(*frame));
    EXPECT_EQ(reader->KnownFrameCount(), std::nullopt);
    EXPECT_FALSE(reader->ReadFrame(*frame));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReaderOver reader(c.source, c.bytes);
    const VideoInfo vi = reader->ReadHeader();
    EXPECT_EQ(reader->KnownFrameCount(), c.count);
    // num_frames is 0 both for an unknown count and for a proven empty stream; only
    // KnownFrameCount tells the two apart.
    EXPECT_EQ(vi.num_frames, c.count.value_or(0));
    // Finding the count must not have moved the reading position.
    PVideoFrame frame = AllocateFrame(vi);
    test_support::FillWhole(*frame, vi, 0xEE);
    // In the cases with an unknown count the stream still holds at least one complete frame, so
    // only the proven count of 0 expects the first read to report the end.
    if (!c.count || *c.count > 0) {
      ASSERT_TRUE(reader->ReadFrame(*frame));
      EXPECT_EQ(test_support::CountWrongBytes(*frame, vi, 0, 0xEE), 0);
    } else {
      EXPECT_FALSE(reader->ReadFrame(*frame));
    }
  }
}

// Workers read frames by position, out of order and at once; each must get exactly its
// picture, and only files whose size proves plain FRAME lines may be read so.
TEST(Y4mReaderTest, ReadsFramesByPositionFromManyThreadsAtOnce) {
  const Layout& layout = kLayouts[1];  // 4:2:0, 18x10
  const std::string plain =
      Y4mStream(layout.header, layout.width, layout.height, layout.is420, {"", "", "", "", "", ""});
  ReaderOver reader(Source::kFile, plain);
  const VideoInfo vi = reader->ReadHeader();
  ASSERT_TRUE(reader->ReadsByPosition());
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  // Thread t starts at frame 5 - t and walks backwards, wrapping from 0 to 5, so the threads begin
  // on different frames and none follows stream order. Each has its own frame buffer; they share
  // only the reader and the atomic counter of failures, which is checked after the join.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      PVideoFrame frame = AllocateFrame(vi);
      for (int round = 0; round < 50; ++round) {
        const int f = (5 - (round + t) % 6);
        test_support::FillWhole(*frame, vi, 0xEE);
        if (!reader->ReadFrameAt(f, *frame) || test_support::CountWrongBytes(*frame, vi, f, 0xEE) != 0)
          ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  PVideoFrame frame = AllocateFrame(vi);
  // Six frames are numbered 0 to 5, so 6 is just past the end, which is answered with false and
  // not with an error.
  EXPECT_FALSE(reader->ReadFrameAt(6, *frame));
  // Reading by position leaves the stream where it was.
  ASSERT_TRUE(reader->ReadFrame(*frame));
  EXPECT_EQ(test_support::CountWrongBytes(*frame, vi, 0, 0xEE), 0);

  // A frame line that is not one where the size put it is named, as the stream names it.
  std::string damaged = plain;
  // The search restarts one byte after the first frame line to find the second. The replacement
  // has the same length, so the file size still proves plain frames and ReadsByPosition stays
  // true; the damage can only be noticed when frame 1 is read.
  const size_t second = damaged.find("FRAME\n", damaged.find("FRAME\n") + 1);
  damaged.replace(second, 6, "FRAMX\n");
  ReaderOver bad(Source::kFile, damaged);
  const VideoInfo badVi = bad->ReadHeader();
  ASSERT_TRUE(bad->ReadsByPosition());
  PVideoFrame badFrame = AllocateFrame(badVi);
  EXPECT_TRUE(bad->ReadFrameAt(0, *badFrame));
  EXPECT_EQ(ErrorOf([&] { bad->ReadFrameAt(1, *badFrame); }), "bad frame header in frame 1 (expected FRAME)");
  // Parameters as long as a whole frame keep the size a multiple of plain frames.
  const size_t picture = PictureSize(layout.width, layout.height, layout.is420);
  // With 270-byte pictures the extra bytes are 1 + 1 + 274 = 276, one plain frame again. The size
  // check passes, so ReadFrameAt has to examine the frame line it lands on.
  ReaderOver shifted(Source::kFile, Y4mStream(layout.header, layout.width, layout.height, layout.is420,
                                              {"", "X" + std::string(picture + 4, 'p'), ""}));
  const VideoInfo shiftedVi = shifted->ReadHeader();
  ASSERT_TRUE(shifted->ReadsByPosition());
  PVideoFrame shiftedFrame = AllocateFrame(shiftedVi);
  EXPECT_TRUE(Contains(ErrorOf([&] { shifted->ReadFrameAt(1, *shiftedFrame); }),
                       "frame 1 carries FRAME parameters where the file size promised none"));

  struct Case {
    const char* what;
    Source source;
    const Layout& layout;
    std::vector<std::string> parameters;
  } refused[] = {
      {"a pipe", Source::kPipe, layout, {"", ""}},
      {"a stream without a descriptor", Source::kMemory, layout, {"", ""}},
      {"parameters on the first frame", Source::kFile, layout, {"Ip", ""}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    ReaderOver other(
        c.source, Y4mStream(c.layout.header, c.layout.width, c.layout.height, c.layout.is420, c.parameters));
    other->ReadHeader();
    EXPECT_FALSE(other->ReadsByPosition());
  }
}

TEST(Y4mReaderTest, SkipsFramesBySeekingOrByReading) {
  // The last layout's pictures are larger than the stream's buffer, so reads and seeks
  // meet the descriptor itself, not only bytes already buffered.
  const Layout large = {"YUV4MPEG2 W1280 H720", 1280, 720, true};
  for (const Layout& layout : {kLayouts[1], kLayouts[3], large}) {
    for (Source source : kAllSources) {
      SCOPED_TRACE(std::string(layout.header) + " from " + Name(source));
      // "Ip" on frame 1 makes its line longer than the others, so a skip has to read each frame
      // line and may jump only over the picture.
      ReaderOver reader(
          source, Y4mStream(layout.header, layout.width, layout.height, layout.is420, {"", "Ip", "", ""}));
      const VideoInfo vi = reader->ReadHeader();
      PVideoFrame frame = AllocateFrame(vi);
      test_support::FillWhole(*frame, vi, 0xEE);
      EXPECT_TRUE(reader->SkipFrame());
      EXPECT_TRUE(reader->SkipFrame());
      ASSERT_TRUE(reader->ReadFrame(*frame));
      EXPECT_EQ(test_support::CountWrongBytes(*frame, vi, 2, 0xEE), 0);
      // Skipped frames count like read ones: two skips and one read leave the number at 3. The
      // fourth skip takes the last frame and the fifth finds the end.
      EXPECT_EQ(reader->NextFrameNumber(), 3);
      EXPECT_TRUE(reader->SkipFrame());
      EXPECT_FALSE(reader->SkipFrame());
    }
  }
  // Reads then seeks: a read that bypassed the stream would leave its position stale.
  for (Source source : kAllSources) {
    SCOPED_TRACE(std::string("read, skip, read, from ") + Name(source));
    ReaderOver reader(source, Y4mStream(large.header, large.width, large.height, true, {"", "Ip", "", ""}));
    const VideoInfo vi = reader->ReadHeader();
    PVideoFrame frame = AllocateFrame(vi);
    // Each round reads one frame and skips the next, so frames 0 and 2 are read while 1 and 3 are
    // passed over, and the stream then ends.
    for (int f : {0, 2}) {
      test_support::FillWhole(*frame, vi, 0xEE);
      ASSERT_TRUE(reader->ReadFrame(*frame));
      EXPECT_EQ(test_support::CountWrongBytes(*frame, vi, f, 0xEE), 0) << "frame " << f;
      EXPECT_TRUE(reader->SkipFrame());
    }
    EXPECT_FALSE(reader->SkipFrame());
  }
  // A seek past the end of a file succeeds, so the size has to reveal the truncation.
  for (Source source : kAllSources) {
    SCOPED_TRACE(std::string("truncated, from ") + Name(source));
    const std::string half = test_support::PictureBytes(2, 18);
    ReaderOver reader(source, Y4mStream(kLayouts[0].header, 6, 4, true, {"", ""}) + "FRAME\n" + half);
    reader->ReadHeader();
    EXPECT_TRUE(reader->SkipFrame());
    EXPECT_TRUE(reader->SkipFrame());
    const std::string error = ErrorOf([&] { reader->SkipFrame(); });
    EXPECT_EQ(error, "input truncated in frame 2 (18 of 36 picture bytes)");
  }
}

TEST(Y4mReaderTest, RefusesFramesThatDoNotFitTheStream) {
  ReaderOver reader(Source::kMemory, Y4mStream(kLayouts[0].header, 6, 4, true, {""}));
  const VideoInfo vi = reader->ReadHeader();
  // One frame has the right format but the wrong width, the other the right size but a packed
  // format, so both properties have to be compared with the stream.
  PVideoFrame wider = AllocateFrame(test_support::MakeInfo(CS_YV12, 8, 4));
  PVideoFrame packed = AllocateFrame(test_support::MakeInfo(CS_YUY2, 6, 4));
  EXPECT_NE(ErrorOf([&] { reader->ReadFrame(*wider); }).find("does not fit"), std::string::npos);
  EXPECT_NE(ErrorOf([&] { reader->ReadFrame(*packed); }).find("does not fit"), std::string::npos);
  // Two handles on one frame make it shared, and writing into it would change the picture behind
  // the other handle. Once secondHandle is cleared the same frame is writable again. The stream
  // holds a single picture, so the final read succeeds only if no refusal used it up.
  PVideoFrame shared = AllocateFrame(vi);
  PVideoFrame secondHandle = shared;
  EXPECT_NE(ErrorOf([&] { reader->ReadFrame(*shared); }).find("not writable"), std::string::npos);
  // None of the refusals consumed the picture.
  secondHandle = PVideoFrame();
  test_support::FillWhole(*shared, vi, 0xEE);
  ASSERT_TRUE(reader->ReadFrame(*shared));
  EXPECT_EQ(test_support::CountWrongBytes(*shared, vi, 0, 0xEE), 0);
}

// The command's SIGINT handler has no SA_RESTART so that a read waiting for input returns;
// the reader must end there instead of waiting on.
TEST(Y4mReaderTest, SignalInterruptingAWaitingReadEndsIt) {
  struct sigaction action = {}, previous = {};
  // The handler has nothing to do, but it must exist: the default action of SIGUSR1 ends the
  // process, and an ignored signal would not interrupt the read.
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The frame line promises a picture that never comes. The write end stays open until the read
  // has failed, because closing it earlier would turn the wait into an end of input.
  const std::string header = "YUV4MPEG2 W6 H4\nFRAME\n";
  ASSERT_EQ(write(fds[1], header.data(), header.size()), static_cast<ssize_t>(header.size()));
  test_support::UniqueFile stream(fdopen(fds[0], "rb"));
  Y4mReader reader(stream.get());
  const VideoInfo vi = reader.ReadHeader();
  PVideoFrame frame = AllocateFrame(vi);

  // Signals keep coming until the read gives up, so none is lost before it blocks.
  std::atomic<bool> done{false};
  // Taken here and not inside the lambda, where pthread_self would name the interrupting thread
  // itself.
  const pthread_t readingThread = pthread_self();
  std::thread interrupter([&] {
    while (!done.load()) {
      pthread_kill(readingThread, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const std::string error = ErrorOf([&] { reader.ReadFrame(*frame); });
  // The flag has to be set before the join, or the loop would never end. The join in turn comes
  // before the old signal action is restored, so that no late SIGUSR1 meets the default action and
  // ends the test process.
  done.store(true);
  interrupter.join();
  close(fds[1]);
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(error, "read error in frame 0: Interrupted system call");
}

TEST(Y4mReaderTest, ReportsInputsThatCannotBeOpened) {
  test_support::TempDir dir;
  EXPECT_EQ(ErrorOf([&] { Y4mReader reader(dir.File("missing.y4m")); }),
            "cannot open input \"" + dir.File("missing.y4m") + "\": No such file or directory");
  // An empty name yields the directory itself. No header is read here, so the constructor alone
  // has to notice that the path is no regular input.
  EXPECT_NE(ErrorOf([&] { Y4mReader reader(dir.File("")); }).find("Is a directory"), std::string::npos);
}

}  // namespace
}  // namespace zelkor
