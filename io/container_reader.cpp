/*
 * Turns a container's video stream into planar frames, one after another, in the order the decoder
 * gives them. The constructor opens the demuxer and the decoder. ReadHeader decodes the first
 * picture, leaves it pending and derives the header from it; it must run before ReadFrame,
 * SkipFrame or AtEnd, which throw otherwise. DecodeNext fills a single pending picture,
 * AcceptPending checks and times it, and ReadFrame or SkipFrame then empties it. The frame times
 * go into an object shared through source_, so a holder of that source sees them grow as frames
 * are read.
 */
#include "io/container_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "io/io_error.h"
#include "io/libav_support.h"
#include "io/y4m_frame_check.h"

namespace zelkor {

// The packet and the picture are allocated with the struct; the ContainerReader constructor checks
// both for null before it uses them.
struct ContainerReader::Decoding {
  InputContext input;
  CodecContext codec;
  PacketPointer packet{av_packet_alloc()};
  FramePointer pending{av_frame_alloc()};
  // Points into input, which owns it.
  AVStream* stream = nullptr;
  // Set while pending holds a picture no caller has taken; DecodeNext then returns at once and
  // leaves it in place.
  bool havePending = false;
  bool flushed = false;  // the decoder was told the packets ended
  bool ended = false;
  // The frame rate as ticks of the stream's time base per frame, and the last frame's time.
  double ticksPerFrame = 0.0;
  // Stays AV_NOPTS_VALUE until a frame is accepted, so the first frame has no step to check.
  int64_t lastPts = AV_NOPTS_VALUE;
};

namespace {

std::string Ratio(AVRational r) { return std::to_string(r.num) + ":" + std::to_string(r.den); }

// A video stream that is a picture of its own (cover art) is no clip.
AVStream* FindVideoStream(AVFormatContext& input) {
  // libav's own choice comes first; the streams are searched in file order when it finds none or
  // picks an attached picture.
  const int best = av_find_best_stream(&input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (best >= 0 && !(input.streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC)) return input.streams[best];
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    AVStream* s = input.streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC)) return s;
  }
  return nullptr;
}

// The second rate is returned as it stands, so ReadHeader tests the result before it divides by
// it.
AVRational FrameRateOf(const AVStream& stream) {
  if (stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0) return stream.avg_frame_rate;
  return stream.r_frame_rate;
}

// The C tag ffmpeg's Y4M output gives the same picture, so that a Y4M written from the
// container names the format as a pipe through ffmpeg would.
std::string ColourTag(const PixelFormat& format, int chromaLocation) {
  // Indexed by the Sampling value, so the order must follow that enum.
  static const char* const kNames[] = {"420", "422", "444", "411", "mono"};
  std::string tag = std::string("C") + kNames[static_cast<int>(format.sampling)];
  // Above 8 bits the depth takes the place of the chroma siting: 10-bit 4:2:0 gives C420p10 and
  // 10-bit grey gives Cmono10. In 8-bit 4:2:0 any siting other than top left or left, the
  // unspecified one included, becomes C420jpeg.
  if (format.bitsPerSample > 8) {
    if (format.sampling != Sampling::kMono) tag += 'p';
    return tag + std::to_string(format.bitsPerSample);
  }
  if (format.sampling == Sampling::k420)
    tag += chromaLocation == AVCHROMA_LOC_TOPLEFT ? "paldv" : chromaLocation == AVCHROMA_LOC_LEFT ? "mpeg2" : "jpeg";
  return tag;
}

char InterlacingOf(int fieldOrder) {
  switch (fieldOrder) {
    case AV_FIELD_PROGRESSIVE:
      return 'p';
    case AV_FIELD_TT:
    case AV_FIELD_BT:  // shown top first
      return 't';
    case AV_FIELD_BB:
    case AV_FIELD_TB:
      return 'b';
    default:
      return '?';
  }
}

// The stream's word where it gives one, else the decoded picture's.
int Given(int fromStream, int unspecified, int fromFrame) { return fromStream != unspecified ? fromStream : fromFrame; }

// Each tag is settled on its own, so the matrix may come from the stream and the range from the
// picture.
SignalTags SignalOf(const AVCodecParameters& par, const AVFrame& frame) {
  SignalTags s;
  s.range = Given(par.color_range, AVCOL_RANGE_UNSPECIFIED, frame.color_range);
  // These formats are full range by definition, so they override what the stream or the picture
  // says.
  if (frame.format == AV_PIX_FMT_YUVJ420P || frame.format == AV_PIX_FMT_YUVJ422P ||
      frame.format == AV_PIX_FMT_YUVJ444P || frame.format == AV_PIX_FMT_YUVJ411P)
    s.range = AVCOL_RANGE_JPEG;
  s.primaries = Given(par.color_primaries, AVCOL_PRI_UNSPECIFIED, frame.color_primaries);
  s.transfer = Given(par.color_trc, AVCOL_TRC_UNSPECIFIED, frame.color_trc);
  s.matrix = Given(par.color_space, AVCOL_SPC_UNSPECIFIED, frame.colorspace);
  s.chromaLocation = Given(par.chroma_location, AVCHROMA_LOC_UNSPECIFIED, frame.chroma_location);
  s.fieldOrder = par.field_order;
  // A stream without a field order takes it from this one picture: progressive unless it is
  // flagged interlaced, then by which field comes first.
  if (s.fieldOrder == AV_FIELD_UNKNOWN)
    s.fieldOrder = !frame.interlaced_frame ? AV_FIELD_PROGRESSIVE : frame.top_field_first ? AV_FIELD_TT : AV_FIELD_BB;
  return s;
}

}  // namespace

ContainerReader::ContainerReader(const std::string& path) : path_(path), decoding_(std::make_unique<Decoding>()) {
  Decoding& d = *decoding_;
  if (!d.packet || !d.pending) throw std::bad_alloc();
  d.input = OpenInputContainer(path);
  d.stream = FindVideoStream(*d.input);
  if (!d.stream)
    throw IoError("\"" + path + "\" holds no video stream (" + std::to_string(d.input->nb_streams) +
                  " streams, none of them video)");
  // Only the video's packets are wanted; the rest are dropped by the demuxer.
  for (unsigned i = 0; i < d.input->nb_streams; ++i)
    if (d.input->streams[i] != d.stream) d.input->streams[i]->discard = AVDISCARD_ALL;
  const AVCodecParameters& par = *d.stream->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(par.codec_id);
  if (!decoder)
    throw IoError("\"" + path + "\": no decoder for its video (codec " + avcodec_get_name(par.codec_id) + ")");
  d.codec.reset(avcodec_alloc_context3(decoder));
  if (!d.codec) throw std::bad_alloc();
  int r = avcodec_parameters_to_context(d.codec.get(), &par);
  if (r < 0) throw IoError("\"" + path + "\": cannot set up the " + decoder->name + " decoder (" + LibavError(r) + ")");
  // Tells the decoder the unit of the packet times it will be handed.
  d.codec->pkt_timebase = d.stream->time_base;
  d.codec->thread_count = 0;  // as many as the machine has, as ffmpeg decodes
  d.codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  r = avcodec_open2(d.codec.get(), decoder, nullptr);
  if (r < 0) throw IoError("\"" + path + "\": cannot open the " + decoder->name + " decoder (" + LibavError(r) + ")");
  source_.path = path;
  source_.videoStream = d.stream->index;
  // One object held twice: times_ is the writable end that AcceptPending adds to, source_.times
  // the read-only one handed out.
  times_ = std::make_shared<FrameTimes>(d.stream->time_base.num, d.stream->time_base.den);
  source_.times = times_;
}

// Defined here, where Decoding is complete and the unique_ptr can delete it.
ContainerReader::~ContainerReader() = default;

std::string ContainerReader::FrameName() const { return "frame " + std::to_string(nextFrame_); }

bool ContainerReader::DecodeNext() {
  Decoding& d = *decoding_;
  if (d.havePending) return true;
  if (d.ended) return false;
  // The decoder is asked first and gets a packet when it answers EAGAIN, because one packet may
  // yield no picture or several.
  for (;;) {
    int r = avcodec_receive_frame(d.codec.get(), d.pending.get());
    if (r == 0) {
      d.havePending = true;
      return true;
    }
    if (r == AVERROR_EOF) {
      d.ended = true;
      return false;
    }
    if (r != AVERROR(EAGAIN))
      throw IoError("cannot decode " + FrameName() + " of \"" + path_ + "\" (" + LibavError(r) + ")");
    r = av_read_frame(d.input.get(), d.packet.get());
    if (r == AVERROR_EOF) {
      if (d.flushed) {
        d.ended = true;
        return false;
      }
      // A null packet starts the draining: the decoder hands out the pictures it held back, then
      // answers AVERROR_EOF, which sets ended above.
      d.flushed = true;
      avcodec_send_packet(d.codec.get(), nullptr);
      continue;
    }
    if (r < 0) throw IoError("read error in \"" + path_ + "\" before " + FrameName() + " (" + LibavError(r) + ")");
    if (d.packet->stream_index != d.stream->index) {
      av_packet_unref(d.packet.get());
      continue;
    }
    r = avcodec_send_packet(d.codec.get(), d.packet.get());
    // The same packet object serves the next read, so its data is let go before the result is
    // looked at.
    av_packet_unref(d.packet.get());
    if (r < 0 && r != AVERROR(EAGAIN))
      throw IoError("cannot decode " + FrameName() + " of \"" + path_ + "\" (" + LibavError(r) + ")");
  }
}

VideoInfo ContainerReader::ReadHeader() {
  if (headerRead_) throw IoError("the header was read already");
  Decoding& d = *decoding_;
  if (!DecodeNext()) throw IoError("\"" + path_ + "\": its video stream has no picture that decodes");
  const AVFrame& first = *d.pending;
  const auto format = PixelFormatOf(static_cast<AVPixelFormat>(first.format));
  if (!format) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(first.format));
    throw IoError("\"" + path_ + "\" decodes to " + (name ? name : "an unknown pixel format") +
                  ", which the filters do not take (planar YUV or grey of 8 to 16 bits); convert it: ffmpeg -i " +
                  path_ + " -pix_fmt yuv422p10le -c:v ffv1 -c:a copy converted.mkv");
  }
  const std::string sizeProblem = format->SizeProblem(first.width, first.height);
  if (!sizeProblem.empty())
    throw IoError("\"" + path_ + "\": its " + std::to_string(first.width) + "x" + std::to_string(first.height) + " " +
                  format->Name() + " pictures cannot be taken: " + sizeProblem);
  const AVRational rate = FrameRateOf(*d.stream);
  if (rate.num <= 0 || rate.den <= 0) throw IoError("\"" + path_ + "\": its video stream gives no frame rate");
  header_.signal = SignalOf(*d.stream->codecpar, first);
  // An aspect that is not positive on both sides is written as 0:0, Y4M's form for unknown.
  AVRational aspect = av_guess_sample_aspect_ratio(d.input.get(), d.stream, d.pending.get());
  if (aspect.num <= 0 || aspect.den <= 0) aspect = AVRational{0, 0};
  // The header is made by writing a Y4M line and parsing it, so a container clip gets its header
  // from ParseY4mHeader. A progressive 1920x1080 picture at 25 fps could give "YUV4MPEG2 W1920
  // H1080 F25:1 Ip A1:1 C420mpeg2 XCOLORRANGE=LIMITED".
  std::string line = "YUV4MPEG2 W" + std::to_string(first.width) + " H" + std::to_string(first.height) + " F" +
                     std::to_string(rate.num) + ":" + std::to_string(rate.den) + " I" +
                     InterlacingOf(header_.signal.fieldOrder) + " A" + std::to_string(aspect.num) + ":" +
                     std::to_string(aspect.den) + " " + ColourTag(*format, header_.signal.chromaLocation);
  if (header_.signal.range != 0) line += header_.signal.range == AVCOL_RANGE_JPEG ? " XCOLORRANGE=FULL" : " XCOLORRANGE=LIMITED";
  // Kept aside because the parsed header replaces the whole of header_, and the line has no place
  // for primaries, transfer or matrix.
  const SignalTags signal = header_.signal;
  header_ = ParseY4mHeader(line);
  header_.signal = signal;  // the stream's, which the tags only partly say
  layout_ = Y4mFrameLayout(header_);
  const AVRational tb = d.stream->time_base;
  // At 30000/1001 fps in a 1/1000 time base this is 1000 * 1001 / (1 * 30000) = 33.3667 ticks. It
  // stays a double because a frame need not be a whole number of ticks.
  d.ticksPerFrame = static_cast<double>(tb.den) * rate.den / (static_cast<double>(tb.num) * rate.num);
  // The duration for progress: the stream's frame count where it keeps one, else its length.
  if (d.stream->nb_frames > 0) {
    estimatedFrames_ = d.stream->nb_frames;
  } else {
    // The stream's length is in its own time base, the file's in AV_TIME_BASE units. 10.01 s at
    // 30000/1001 fps gives 300 frames; with neither length known, estimatedFrames_ stays empty.
    double seconds = -1.0;
    if (d.stream->duration != AV_NOPTS_VALUE) seconds = static_cast<double>(d.stream->duration) * av_q2d(tb);
    else if (d.input->duration != AV_NOPTS_VALUE) seconds = static_cast<double>(d.input->duration) / AV_TIME_BASE;
    if (seconds > 0) estimatedFrames_ = static_cast<int64_t>(std::llround(seconds * av_q2d(rate)));
  }
  char duration[64] = "unknown";
  if (d.input->duration != AV_NOPTS_VALUE)
    std::snprintf(duration, sizeof duration, "%.3f", static_cast<double>(d.input->duration) / AV_TIME_BASE);
  facts_ = std::string("container=") + d.input->iformat->name + "\ncodec=" + d.codec->codec->name +
           "\npixel_format=" + av_get_pix_fmt_name(static_cast<AVPixelFormat>(first.format)) +
           "\nduration=" + duration + "\ntime_base=" + Ratio(tb) + "\n" + header_.signal.FactLines();
  // Set after every check has passed, so a refused header keeps ReadFrame, SkipFrame and AtEnd
  // closed. The picture decoded here is still pending and becomes frame 0.
  headerRead_ = true;
  return header_.ToVideoInfo();
}

// Call it after DecodeNext has returned true and before the picture is released.
void ContainerReader::AcceptPending() {
  Decoding& d = *decoding_;
  const AVFrame& f = *d.pending;
  // A stream can change size or format midway, while header_ and layout_ stay as the first picture
  // set them; the row copy in ReadFrame relies on this check.
  if (f.width != header_.width || f.height != header_.height || PixelFormatOf(static_cast<AVPixelFormat>(f.format)) != header_.Format()) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(f.format));
    throw IoError(FrameName() + " of \"" + path_ + "\" is " + std::to_string(f.width) + "x" + std::to_string(f.height) +
                  " " + (name ? name : "?") + ", not " + std::to_string(header_.width) + "x" +
                  std::to_string(header_.height) + " " + header_.Format().Name() + " as the frames before it");
  }
  int64_t pts = f.best_effort_timestamp;
  // A picture without a time gets the last time plus the rounded step, 33 ticks where a frame is
  // 33.3667, or 0 if it is the first.
  if (pts == AV_NOPTS_VALUE)
    pts = d.lastPts == AV_NOPTS_VALUE ? 0 : d.lastPts + static_cast<int64_t>(std::llround(d.ticksPerFrame));
  if (d.lastPts != AV_NOPTS_VALUE) {
    // A step off the rate by a whole tick or more is more than the time base's rounding:
    // a frame dropped, repeated or timed by another rate, which one rate for every frame
    // cannot carry (where a frame is one tick, as in AVI, a dropped one is two).
    const double step = static_cast<double>(pts - d.lastPts);
    // With 33.3667 ticks a frame, steps of 33 and 34 pass (off by 0.37 and 0.63) and 35 throws
    // (1.63). With one tick a frame, a step of 2 is off by exactly 1; the 1e-6 keeps
    // floating-point error from letting it through.
    if (std::fabs(step - d.ticksPerFrame) >= 1.0 - 1e-6) {
      const AVRational tb = d.stream->time_base;
      char text[160];
      std::snprintf(text, sizeof text, "%.6g s after the frame before it, where %.6g fps gives %.6g s", step * av_q2d(tb),
                    1.0 / (d.ticksPerFrame * av_q2d(tb)), d.ticksPerFrame * av_q2d(tb));
      throw IoError("\"" + path_ + "\" has a variable frame rate: " + FrameName() + " comes " + text +
                    "; make it constant first: ffmpeg -i " + path_ + " -fps_mode cfr -c:v ffv1 -c:a copy constant.mkv");
    }
  }
  // Reached when the picture has passed, so times_ gains one entry for each accepted frame, in
  // frame order.
  d.lastPts = pts;
  times_->Add({pts, f.pkt_duration});
}

// Finds the end by decoding ahead; the picture it finds stays pending for the next ReadFrame or
// SkipFrame.
bool ContainerReader::AtEnd() {
  if (!headerRead_) throw IoError("the header must be read first");
  return !DecodeNext();
}

bool ContainerReader::ReadFrame(VideoFrame& frame) {
  if (!headerRead_) throw IoError("the header must be read first");
  // The caller's frame is checked before anything is decoded or counted, so a refusal here costs
  // no picture.
  CheckFrameMatches(frame, layout_, header_.width, header_.height);
  if (!frame.GetWritePtr(PLANAR_Y)) throw IoError("the frame to read into is not writable");
  if (!DecodeNext()) return false;
  AcceptPending();
  const AVFrame& f = *decoding_->pending;
  for (int i = 0; i < layout_.planeCount; ++i) {
    const int plane = layout_.planes[i].code;
    uint8_t* to = frame.GetWritePtr(plane);
    const uint8_t* from = f.data[i];
    // Bytes of picture in a row. The pitch and the linesize may both include padding and may
    // differ, so the rows are copied one by one.
    const size_t rowSize = static_cast<size_t>(frame.GetRowSize(plane));
    for (int y = 0; y < frame.GetHeight(plane); ++y, to += frame.GetPitch(plane), from += f.linesize[i])
      std::memcpy(to, from, rowSize);
  }
  av_frame_unref(decoding_->pending.get());
  // Must fall together with the unref, or DecodeNext would offer the emptied picture again.
  decoding_->havePending = false;
  ++nextFrame_;
  return true;
}

// ReadsByPosition answers false, so a caller that asks first does not come here.
bool ContainerReader::ReadFrameAt(int64_t, VideoFrame&) const {
  throw IoError("a container is read in order: it cannot be read by frame position");
}

// The same steps as ReadFrame without the copy: a skipped frame is still checked, and its time is
// still recorded, which keeps times_ in step with nextFrame_.
bool ContainerReader::SkipFrame() {
  if (!headerRead_) throw IoError("the header must be read first");
  if (!DecodeNext()) return false;
  AcceptPending();
  av_frame_unref(decoding_->pending.get());
  decoding_->havePending = false;
  ++nextFrame_;
  return true;
}

}  // namespace zelkor
