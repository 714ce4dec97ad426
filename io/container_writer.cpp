/*
 * Encodes frames into a container's video stream and, when the clip came from a container, copies
 * that file's other streams, chapters and metadata beside it. The constructor settles the encoder
 * and the streams before it makes a file, then writes the header under a temporary name.
 * WriteFrame copies a frame and sends it to the encoder; DrainEncoder writes the packets that come
 * out, after CopyOtherStreams has written the source's packets due by then. Close flushes both and
 * renames the file to the output name; if the state is destroyed before that, the temporary file
 * is removed.
 */
#include "io/container_writer.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/container_name.h"
#include "io/libav_support.h"
#include "io/y4m_frame_check.h"

namespace zelkor {

namespace {


// The file is closed before the context that points to it is freed. After Close has closed it, pb
// is null and just the context is left. A format with AVFMT_NOFILE does its own input and output,
// so its pb is left alone.
struct OutputContextFree {
  void operator()(AVFormatContext* c) const {
    if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
using OutputContext = std::unique_ptr<AVFormatContext, OutputContextFree>;

// What the container holds best of what it can hold: FFV1 wherever it goes, DV's own
// video in DV, and lossless H.264 in mp4 and mov, which have no place for FFV1.
const char* DefaultEncoder(const std::string& extension) {
  // The extension comes from NameExtension in lower case, so plain comparison is enough; mkv, avi
  // and nut fall through to ffv1.
  if (extension == "dv") return "dvvideo";
  if (extension == "mp4" || extension == "mov") return "libx264";
  return "ffv1";
}

// The statistics some muxers leave in a stream's tags describe the old video, not ours.
bool DescribesTheOldVideo(const char* key) {
  static const char* const kKeys[] = {"encoder", "BPS", "NUMBER_OF_FRAMES", "NUMBER_OF_BYTES", "DURATION",
                                      "_STATISTICS_WRITING_APP", "_STATISTICS_WRITING_DATE_UTC", "_STATISTICS_TAGS"};
  // A key matches whole in any case, or as a prefix with a dash after it in the case given: "bps"
  // and "BPS-eng" match, "BPSX" does not. The + 1 counts the dash.
  for (const char* k : kKeys)
    if (av_strcasecmp(key, k) == 0 || std::strncmp(key, (std::string(k) + "-").c_str(), std::strlen(k) + 1) == 0)
      return true;
  return false;
}

std::string CodecName(AVCodecID id) { return avcodec_get_name(id); }

// This libavformat's Matroska reader gives an Opus stream's times less its codec delay
// (the encoder's padding), but its writer stores them as given: copied unchanged, every
// remux would move the sound earlier by that delay. The writer is given it back.
int64_t MatroskaCodecDelay(const AVOutputFormat& format, const AVCodecParameters& par, AVRational tb) {
#if LIBAVFORMAT_VERSION_MAJOR <= 59
  // A padding of 312 samples at 48000 Hz is 6.5 ms, which rounds to 7 ticks of a 1/1000 time base.
  // Other formats and codecs get 0.
  if (std::strcmp(format.name, "matroska") == 0 && par.codec_id == AV_CODEC_ID_OPUS && par.initial_padding > 0 &&
      par.sample_rate > 0)
    return av_rescale_q(par.initial_padding, AVRational{1, par.sample_rate}, tb);
#else
  (void)format, (void)par, (void)tb;
#endif
  return 0;
}

const char* MediaName(AVMediaType type) {
  // libav gives null for a type it has no name for, which must not reach the message's string.
  const char* name = av_get_media_type_string(type);
  return name ? name : "unknown";
}

}  // namespace

// Holds all that one output needs. If the ContainerWriter constructor throws, muxing_ is still
// destroyed, so the cleanup in ~Muxing covers a failed set-up too.
struct ContainerWriter::Muxing {
  OutputContext output;
  CodecContext encoder;
  FramePointer frame{av_frame_alloc()};
  PacketPointer packet{av_packet_alloc()};
  // The pictures the frames are copied into, kept for the next ones once the encoder lets go.
  std::vector<FramePointer> copies;
  AVStream* video = nullptr;
  std::string tempPath;
  // Set once mkstemp has made the file; a failure before that has nothing to unlink.
  bool tempMade = false;
  bool finished = false;  // renamed to OUTPUT
  Y4mHeader header;
  FrameLayout layout;
  int64_t ticksPerFrame = 1;  // of the encoder's time base

  // The source container's other streams, read once more for their packets.
  InputContext input;
  std::shared_ptr<const FrameTimes> times;
  int sourceVideo = -1;
  std::vector<int> streamMap;  // input stream -> output stream, -1 dropped
  // Ticks (of the output stream's time base) added to a copied stream's times; see
  // MatroskaCodecDelay.
  std::vector<int64_t> shift;
  PacketPointer copied{av_packet_alloc()};
  // Set while copied holds a packet that was read but is later than the video so far; it waits for
  // the next call.
  bool havePending = false;
  // Stays true without a source, so CopyOtherStreams does nothing; the constructor clears it once
  // the streams are mapped.
  bool inputDone = true;

  ~Muxing() {
    // Closes the file before it is unlinked.
    output.reset();
    if (tempMade && !finished) unlink(tempPath.c_str());
  }

  // Writes the source's packets that come before `ts` (in `tb`), or all of them.
  void CopyOtherStreams(const int64_t* ts, AVRational tb) {
    while (!inputDone) {
      if (!havePending) {
        const int r = av_read_frame(input.get(), copied.get());
        if (r == AVERROR_EOF) {
          inputDone = true;
          return;
        }
        if (r < 0) throw IoError("read error in the source's other streams (" + LibavError(r) + ")");
        const int to = streamMap[static_cast<size_t>(copied->stream_index)];
        // The video has an output stream too, but its packets come from the encoder, so the
        // source's own are dropped.
        if (copied->stream_index == sourceVideo || to < 0) {
          av_packet_unref(copied.get());
          continue;
        }
        havePending = true;
      }
      const AVStream* from = input->streams[copied->stream_index];
      // Packets are ordered by decoding time, or by presentation time where there is none; one
      // with neither does not wait.
      const int64_t at = copied->dts != AV_NOPTS_VALUE ? copied->dts : copied->pts;
      // A later packet is kept as read, in its source's units and with its source index. The
      // rescaling must stay below this test, or a packet that waited would be rescaled again at
      // the next call. A packet at exactly `ts` goes out before the video.
      if (ts && at != AV_NOPTS_VALUE && av_compare_ts(at, from->time_base, *ts, tb) > 0) return;
      const int to = streamMap[static_cast<size_t>(copied->stream_index)];
      av_packet_rescale_ts(copied.get(), from->time_base, output->streams[to]->time_base);
      // The shift is in the output stream's ticks, so it is added after the rescaling.
      const int64_t shift = this->shift[static_cast<size_t>(to)];
      if (copied->pts != AV_NOPTS_VALUE) copied->pts += shift;
      if (copied->dts != AV_NOPTS_VALUE) copied->dts += shift;
      copied->stream_index = to;
      // The byte position belongs to the source file; -1 marks it unknown.
      copied->pos = -1;
      // The write below takes over the packet's data and leaves copied blank, so the next round
      // has to read a new one.
      havePending = false;
      const int r = av_interleaved_write_frame(output.get(), copied.get());
      if (r < 0) throw IoError("cannot write a packet of stream #" + std::to_string(to) + " (" + LibavError(r) + ")");
    }
  }

  // Writes what the encoder has ready, after the other streams' packets before it.
  void DrainEncoder() {
    for (;;) {
      const int r = avcodec_receive_packet(encoder.get(), packet.get());
      // EAGAIN asks for another frame and AVERROR_EOF ends the flush in Close; either way there is
      // nothing more to write now.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) throw IoError("the " + std::string(encoder->codec->name) + " encoder failed (" + LibavError(r) + ")");
      // Filled in before the rescaling, because ticksPerFrame counts in the encoder's time base.
      if (packet->duration == 0) packet->duration = ticksPerFrame;
      const int64_t at = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
      if (at != AV_NOPTS_VALUE) CopyOtherStreams(&at, encoder->time_base);
      // The two can differ: the constructor asks for the encoder's time base, but the muxer may
      // set another when it writes the header.
      av_packet_rescale_ts(packet.get(), encoder->time_base, video->time_base);
      packet->stream_index = video->index;
      const int w = av_interleaved_write_frame(output.get(), packet.get());
      if (w < 0) throw IoError("cannot write the video (" + LibavError(w) + ")");
    }
  }
};

ContainerWriter::ContainerWriter(const std::string& path, const Y4mHeader& header, const ContainerSource* source,
                                 const EncoderChoice& choice)
    : muxing_(std::make_unique<Muxing>()), path_(path) {
  SilenceLibavLog();
  Muxing& m = *muxing_;
  if (!m.frame || !m.packet || !m.copied) throw std::bad_alloc();
  m.header = header;
  m.layout = Y4mFrameLayout(header);
  const std::string ext = NameExtension(path);
  // The guess goes by the extension, so a made-up file name serves.
  const AVOutputFormat* format = av_guess_format(nullptr, ("x." + ext).c_str(), nullptr);
  // Both tests are needed: libavformat knows extensions, .wav among them, that are not in
  // IsContainerName's list.
  if (!IsContainerName(path) || !format) throw IoError("\"" + path + "\" is not a container name libavformat writes");

  // The encoder and its settings: everything the user may get wrong, before any file.
  const std::string encoderName = choice.name.empty() ? DefaultEncoder(ext) : choice.name;
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName.c_str());
  if (!codec || codec->type != AVMEDIA_TYPE_VIDEO)
    throw OutputChoiceError("--encoder " + encoderName + ": no such video encoder in this libavcodec (ffmpeg -encoders lists them)");
  // 0 is a plain no. A negative answer means libavformat cannot tell; it passes here, and the
  // muxer decides when the header is written.
  if (avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) == 0)
    throw OutputChoiceError("--encoder " + encoderName + ": " + format->long_name + " (." + ext + ") cannot hold " +
                         CodecName(codec->id) + " video; .mkv holds every codec");
  const AVPixelFormat pixels = LibavPixelFormat(header.Format());
  // A null list says nothing about what the encoder takes, so avcodec_open2 is left to decide.
  if (codec->pix_fmts) {
    bool takes = false;
    std::string taken;
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
      takes = takes || *p == pixels;
      // Gathered for the message below: just the formats that have a counterpart among the
      // filters' own.
      if (PixelFormatOf(*p) && PixelFormatOf(*p)->bitsPerSample > 0) taken += std::string(taken.empty() ? "" : ", ") + av_get_pix_fmt_name(*p);
    }
    if (!takes)
      throw OutputChoiceError("--encoder " + encoderName + ": it does not encode " + header.Format().Name() + " (" +
                           av_get_pix_fmt_name(pixels) + "); of the formats the filters give it takes " +
                           (taken.empty() ? std::string("none") : taken));
  }
  m.encoder.reset(avcodec_alloc_context3(codec));
  if (!m.encoder) throw std::bad_alloc();
  AVCodecContext& enc = *m.encoder;
  enc.width = header.width;
  enc.height = header.height;
  enc.pix_fmt = pixels;
  enc.bits_per_raw_sample = header.bitsPerSample;  // what the samples hold, as a decoder reports it
  enc.framerate = AVRational{static_cast<int>(header.fpsNumerator), static_cast<int>(header.fpsDenominator)};
  // With a source the encoder counts in the source's time base, so the recorded frame times can be
  // used unchanged. Without one, a tick is one frame.
  if (source && source->times) {
    enc.time_base = AVRational{source->times->TimeBaseNumerator(), source->times->TimeBaseDenominator()};
  } else {
    enc.time_base = av_inv_q(enc.framerate);
  }
  // At 25 fps in a 1/1000 time base a frame is 40 ticks, and at 30000/1001 fps it is 33.37,
  // rounded to 33. The floor of 1 keeps a duration above zero where a tick is much longer than a
  // frame.
  m.ticksPerFrame = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(enc.framerate), enc.time_base));
  if (header.aspectNumerator > 0 && header.aspectDenominator > 0)
    enc.sample_aspect_ratio = AVRational{static_cast<int>(header.aspectNumerator), static_cast<int>(header.aspectDenominator)};
  const SignalTags& signal = header.signal;
  enc.color_range = static_cast<AVColorRange>(signal.range);
  enc.color_primaries = static_cast<AVColorPrimaries>(signal.primaries);
  enc.color_trc = static_cast<AVColorTransferCharacteristic>(signal.transfer);
  enc.colorspace = static_cast<AVColorSpace>(signal.matrix);
  enc.chroma_sample_location = static_cast<AVChromaLocation>(signal.chromaLocation);
  enc.field_order = static_cast<AVFieldOrder>(signal.fieldOrder);
  enc.thread_count = 0;
  // These formats keep the codec's set-up data in the file header, and the encoder has to know
  // that before it is opened.
  if (format->flags & AVFMT_GLOBALHEADER) enc.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // The preservation master: FFV1 version 3, sliced, every slice with its CRC, every
  // frame a key frame; lossless H.264 where FFV1 has no place.
  std::vector<std::pair<std::string, std::string>> settings;
  if (std::strcmp(codec->name, "ffv1") == 0) settings = {{"level", "3"}, {"slices", "24"}, {"slicecrc", "1"}, {"g", "1"}};
  // Lossless applies when libx264 was picked by default; a user who names it gets the encoder's
  // own settings.
  if (std::strcmp(codec->name, "libx264") == 0 && choice.name.empty()) settings = {{"qp", "0"}};
  // The user's options come last and are set in this order, so they override the values above.
  settings.insert(settings.end(), choice.options.begin(), choice.options.end());
  for (const auto& [key, value] : settings) {
    // The search of children reaches the encoder's private options, such as slicecrc, besides
    // those all codecs share.
    const int r = av_opt_set(&enc, key.c_str(), value.c_str(), AV_OPT_SEARCH_CHILDREN);
    if (r == AVERROR_OPTION_NOT_FOUND)
      throw OutputChoiceError("--encoder-option " + key + "=" + value + ": the " + codec->name + " encoder has no option " + key);
    if (r < 0)
      throw OutputChoiceError("--encoder-option " + key + "=" + value + ": the " + codec->name + " encoder refuses it (" +
                           LibavError(r) + ")");
  }
  // Opened before addVideo runs, which copies the parameters of the opened encoder, its set-up
  // data included, to the stream.
  int r = avcodec_open2(&enc, codec, nullptr);
  if (r < 0)
    throw OutputChoiceError("the " + std::string(codec->name) + " encoder cannot encode " + std::to_string(header.width) + "x" +
                         std::to_string(header.height) + " " + header.Format().Name() + " at " +
                         std::to_string(header.fpsNumerator) + ":" + std::to_string(header.fpsDenominator) +
                         " fps with these options (" + LibavError(r) + ")");


  // The output, under a name of its own until it is complete.
  AVFormatContext* raw = nullptr;
  r = avformat_alloc_output_context2(&raw, format, nullptr, nullptr);
  if (r < 0 || !raw) throw IoError("cannot set up " + std::string(format->name) + " output (" + LibavError(r) + ")");
  // From here the deleter frees the context, whatever throws.
  m.output.reset(raw);
  AVFormatContext& out = *m.output;

  if (source) {
    // Opened apart from the reader's own handle, because the two move through the file separately
    // and discard opposite streams.
    m.input = OpenInputContainer(source->path);
    m.times = source->times;
    m.sourceVideo = source->videoStream;
    m.streamMap.assign(m.input->nb_streams, -1);
  }
  // Runs at the video's place in the loop below, so the output streams keep the source's order.
  // Without a source there are no tags or disposition to carry over.
  const auto addVideo = [&](const AVStream* from) {
    m.video = avformat_new_stream(&out, nullptr);
    if (!m.video) throw std::bad_alloc();
    r = avcodec_parameters_from_context(m.video->codecpar, &enc);
    if (r < 0) throw IoError("cannot describe the video stream (" + LibavError(r) + ")");
    m.video->time_base = enc.time_base;
    m.video->avg_frame_rate = enc.framerate;
    m.video->sample_aspect_ratio = enc.sample_aspect_ratio;
    if (!from) return;
    m.video->disposition = from->disposition;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(from->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
      if (!DescribesTheOldVideo(e->key)) av_dict_set(&m.video->metadata, e->key, e->value, 0);
  };
  if (!m.input) addVideo(nullptr);
  for (unsigned i = 0; m.input && i < m.input->nb_streams; ++i) {
    const AVStream* from = m.input->streams[i];
    if (static_cast<int>(i) == m.sourceVideo) {
      addVideo(from);
      m.streamMap[i] = m.video->index;
      continue;
    }
    const AVCodecParameters& par = *from->codecpar;
    // A timecode track is the video's "timecode" tag, which the muxers write their own way.
    const bool timecodeTrack = par.codec_type == AVMEDIA_TYPE_DATA && par.codec_tag == MKTAG('t', 'm', 'c', 'd');
    // Its streamMap entry stays -1, so its packets are discarded and no output stream is made for
    // it.
    if (timecodeTrack) continue;
    // Attachments (fonts, notes, pictures) go where the container keeps files: Matroska.
    const bool holds = par.codec_type == AVMEDIA_TYPE_ATTACHMENT
                           ? std::strcmp(format->name, "matroska") == 0
                           : par.codec_id != AV_CODEC_ID_NONE &&
                                 avformat_query_codec(format, par.codec_id, FF_COMPLIANCE_NORMAL) != 0;
    // One stream that does not fit refuses the whole output instead of being left out, and does so
    // before any file is made.
    if (!holds)
      throw OutputChoiceError("\"" + path + "\" (" + format->long_name + ") cannot hold stream #" + std::to_string(i) + " (" +
                    MediaName(par.codec_type) + ", " + CodecName(par.codec_id) + ") of \"" + source->path +
                    "\", which is copied as it is" +
                    (std::strcmp(format->name, "matroska") == 0 ? std::string() : "; write .mkv, which holds it"));
    AVStream* to = avformat_new_stream(&out, nullptr);
    if (!to) throw std::bad_alloc();
    r = avcodec_parameters_copy(to->codecpar, &par);
    if (r < 0) throw IoError("cannot copy stream #" + std::to_string(i) + " (" + LibavError(r) + ")");
    to->codecpar->codec_tag = 0;  // the muxer's own for the codec
    to->time_base = from->time_base;
    to->disposition = from->disposition;
    to->sample_aspect_ratio = from->sample_aspect_ratio;
    to->avg_frame_rate = from->avg_frame_rate;
    to->r_frame_rate = from->r_frame_rate;
    av_dict_copy(&to->metadata, from->metadata, 0);
    m.streamMap[i] = to->index;
  }
  if (m.input) {
    av_dict_copy(&out.metadata, m.input->metadata, 0);
    // A null value deletes the entry, so the source's "encoder" tag, just copied, is not carried
    // over.
    av_dict_set(&out.metadata, "encoder", nullptr, 0);
    // The video's timecode, where the source keeps it on the file alone (DV).
    const AVDictionaryEntry* timecode = av_dict_get(m.input->metadata, "timecode", nullptr, 0);
    // A timecode already on the video stream wins over the file's.
    if (timecode && !av_dict_get(m.video->metadata, "timecode", nullptr, 0))
      av_dict_set(&m.video->metadata, "timecode", timecode->value, 0);
    if (m.input->nb_chapters > 0) {
      out.chapters = static_cast<AVChapter**>(av_calloc(m.input->nb_chapters, sizeof(AVChapter*)));
      if (!out.chapters) throw std::bad_alloc();
      for (unsigned c = 0; c < m.input->nb_chapters; ++c) {
        const AVChapter& from = *m.input->chapters[c];
        AVChapter* to = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!to) throw std::bad_alloc();
        // The count grows with each chapter allocated, so if a later allocation throws, the
        // context frees exactly those made so far.
        out.chapters[out.nb_chapters++] = to;
        to->id = from.id;
        to->time_base = from.time_base;
        to->start = from.start;
        to->end = from.end;
        av_dict_copy(&to->metadata, from.metadata, 0);
      }
    }
    // The demuxer drops what is not copied: the video, which is encoded anew, and streams without
    // a place in the output.
    for (unsigned i = 0; i < m.input->nb_streams; ++i)
      if (m.streamMap[i] < 0 || static_cast<int>(i) == m.sourceVideo) m.input->streams[i]->discard = AVDISCARD_ALL;
    m.inputDone = false;
  }

  // A temporary name in OUTPUT's folder, so that the finished file is renamed into place.
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  // For "out/clip.mkv" this is "out/.clip.mkv.XXXXXX", and mkstemp replaces the X's. The odd
  // ending does no harm, as the format was given to libavformat outright.
  std::string temp = folder + "." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) throw IoError("cannot create OUTPUT \"" + path + "\": " + std::strerror(errno));
  m.tempPath = temp;
  // Set as soon as the file exists, so that any later throw removes it.
  m.tempMade = true;
  // mkstemp keeps the file to its owner; the output gets the mode any new file gets.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  // The descriptor served to make the file and set its mode; libavformat opens it again by name.
  close(fd);
  r = avio_open(&out.pb, m.tempPath.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) throw IoError("cannot create OUTPUT \"" + path + "\" (" + LibavError(r) + ")");
  r = avformat_write_header(&out, nullptr);
  if (r < 0)
    throw IoError("cannot start OUTPUT \"" + path + "\": " + format->long_name + " refuses these streams (" +
                  LibavError(r) + ")");
  // The time bases are the muxer's own once the header is written.
  m.shift.assign(out.nb_streams, 0);
  for (unsigned i = 0; i < out.nb_streams; ++i)
    if (out.streams[i] != m.video)
      m.shift[i] = MatroskaCodecDelay(*format, *out.streams[i]->codecpar, out.streams[i]->time_base);
}

ContainerWriter::~ContainerWriter() = default;

void ContainerWriter::CopyIn(Muxing& m, const VideoFrame& frame) {
  AVFrame& f = *m.frame;
  // A picture the encoder still holds (one with delay keeps several) is left to it; the
  // copy goes into the first one it let go of, or into one more.
  AVFrame* copy = nullptr;
  // A picture counts as writable when nothing else holds a reference to its buffers. The list
  // therefore grows to about as many pictures as the encoder holds at once, and they are then
  // reused.
  for (const FramePointer& c : m.copies)
    if (!copy && av_frame_is_writable(c.get())) copy = c.get();
  if (!copy) {
    FramePointer fresh(av_frame_alloc());
    if (!fresh) throw std::bad_alloc();
    // av_frame_get_buffer reads the format and size to know what to allocate, so they are set
    // first.
    fresh->format = m.encoder->pix_fmt;
    fresh->width = m.header.width;
    fresh->height = m.header.height;
    if (av_frame_get_buffer(fresh.get(), 0) < 0) throw std::bad_alloc();
    // The pointer stays good after the move below, which hands over ownership and leaves the
    // picture where it is.
    copy = fresh.get();
    m.copies.push_back(std::move(fresh));
  }
  av_frame_unref(&f);
  // f shares the buffers of the copy, so the rows written through f land in the picture kept in
  // m.copies, while the time and field flags are set on f alone.
  if (av_frame_ref(&f, copy) < 0) throw std::bad_alloc();
  for (int i = 0; i < m.layout.planeCount; ++i) {
    const int plane = m.layout.planes[i].code;
    const uint8_t* from = frame.GetReadPtr(plane);
    uint8_t* to = f.data[i];
    // Bytes of picture in a row; the frame's pitch and the encoder picture's linesize may differ,
    // so each row is copied alone.
    const size_t rowSize = static_cast<size_t>(frame.GetRowSize(plane));
    for (int y = 0; y < frame.GetHeight(plane); ++y, from += frame.GetPitch(plane), to += f.linesize[i])
      std::memcpy(to, from, rowSize);
  }
}

// Marks the writer failed before it throws, so later frames are refused and Close returns without
// renaming. Called inside WriteFrame's try, its message gains the frame number and path there.
void ContainerWriter::Fail(const std::string& message) {
  failed_ = true;
  throw IoError(message);
}

void ContainerWriter::WriteFrame(const VideoFrame& frame) {
  if (failed_ || closed_) throw IoError("the output was closed after a failure");
  Muxing& m = *muxing_;
  // Stands outside the try: a frame of the wrong shape is refused without marking the output as
  // failed.
  CheckFrameMatches(frame, m.layout, m.header.width, m.header.height);
  AVFrame& f = *m.frame;
  try {
    CopyIn(m, frame);
    if (m.times) {
      // Times are looked up by number, so frame n written must be frame n read, and its time must
      // have been recorded before it comes here.
      const std::optional<FrameTime> time = m.times->At(framesWritten_);
      if (!time) Fail("frame " + std::to_string(framesWritten_) + " has no time from the input");
      f.pts = time->pts;
      f.pkt_duration = time->duration;
    } else {
      // Without times the time base is one frame and ticksPerFrame is 1, so the time is the frame
      // number.
      f.pts = framesWritten_ * m.ticksPerFrame;
      f.pkt_duration = m.ticksPerFrame;
    }
    const int order = m.header.signal.fieldOrder;
    // AV_FIELD_UNKNOWN and AV_FIELD_PROGRESSIVE come before AV_FIELD_TT in the enum, the
    // interlaced orders from it on.
    f.interlaced_frame = order >= AV_FIELD_TT;
    f.top_field_first = order == AV_FIELD_TT || order == AV_FIELD_TB;
    f.sample_aspect_ratio = m.encoder->sample_aspect_ratio;
    const int r = avcodec_send_frame(m.encoder.get(), &f);
    if (r < 0) Fail("the " + std::string(m.encoder->codec->name) + " encoder refused frame " +
                    std::to_string(framesWritten_) + " (" + LibavError(r) + ")");
    m.DrainEncoder();
    // Drops this writer's second reference; with it kept, CopyIn would find the copy still held at
    // the next frame and take another.
    av_frame_unref(&f);
  } catch (const IoError& e) {
    // DrainEncoder and CopyOtherStreams throw without going through Fail, so the mark is set here
    // for them.
    failed_ = true;
    throw IoError(std::string(e.what()) + " in frame " + std::to_string(framesWritten_) + " of \"" + path_ + "\"");
  }
  ++framesWritten_;
}

// For a caller that stops early: it throws unless the writer has already failed or closed.
void ContainerWriter::CloseIncomplete() {
  if (failed_ || closed_) return;
  // Set before the reset, so that a later WriteFrame or Close stops at its first test and does not
  // touch the empty muxing_.
  failed_ = true;
  muxing_.reset();  // closes and removes the temporary file
  throw IoError("the container OUTPUT \"" + path_ + "\" was not completed and is not written");
}

void ContainerWriter::Close() {
  if (failed_ || closed_) return;
  Muxing& m = *muxing_;
  // A throw below leaves this set: a second Close then returns at once, and the temporary file
  // goes when the writer is destroyed.
  failed_ = true;  // until it is all out
  // Every frame the source has timed must have been written: 100 read and 98 written ends here.
  if (m.times && m.times->Count() > framesWritten_)
    throw IoError("OUTPUT \"" + path_ + "\" is not completed with " + std::to_string(framesWritten_) + " of the " +
                  std::to_string(m.times->Count()) + " frames read, and is removed");
  // A null frame says no more will come, so DrainEncoder receives the delayed packets up to
  // AVERROR_EOF.
  int r = avcodec_send_frame(m.encoder.get(), nullptr);
  if (r < 0) throw IoError("the encoder cannot finish (" + LibavError(r) + ")");
  m.DrainEncoder();
  // No time limit: what is left goes out, such as sound that outlasts the video, and the time base
  // given is not used.
  m.CopyOtherStreams(nullptr, AVRational{1, 1});
  r = av_write_trailer(m.output.get());
  if (r < 0) throw IoError("cannot finish OUTPUT \"" + path_ + "\" (" + LibavError(r) + ")");
  // Closing writes out the last buffered bytes, so a full disk may show up just here; the rename
  // must wait for it. It also clears pb, so OutputContextFree does not close it again.
  r = avio_closep(&m.output->pb);
  if (r < 0) throw IoError("cannot write OUTPUT \"" + path_ + "\" (" + LibavError(r) + ")");
  if (std::rename(m.tempPath.c_str(), path_.c_str()) != 0)
    throw IoError("cannot name the output \"" + path_ + "\": " + std::strerror(errno));
  // The temporary name is gone after the rename, so ~Muxing must no longer unlink it.
  m.finished = true;
  failed_ = false;
  closed_ = true;
}

}  // namespace zelkor
