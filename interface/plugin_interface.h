// The plug-in interface (version 2) shared by the frame server and its plug-ins:
// script environment, clips, frames, values and the counted handles that hold them.
// Both sides compile this header; everything inline here is the whole contract.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#if defined(_WIN32) && !defined(_WIN64)
#define ZELKOR_PLUGIN_CALL __stdcall
#else
#define ZELKOR_PLUGIN_CALL
#endif

enum { PLANAR_Y = 1, PLANAR_U = 2, PLANAR_V = 4 };

// Pixel-type bit sets of VideoInfo::pixel_type.
enum : int {
  CS_BGR = 1 << 28,
  CS_YUV = 1 << 29,
  CS_INTERLEAVED = 1 << 30,
  CS_PLANAR = static_cast<int>(1u << 31),
  CS_UNKNOWN = 0,
  CS_BGR24 = 1 << 0 | CS_BGR | CS_INTERLEAVED,
  CS_BGR32 = 1 << 1 | CS_BGR | CS_INTERLEAVED,
  CS_YUY2 = 1 << 2 | CS_YUV | CS_INTERLEAVED,  // 0x60000004
  CS_YV12 = 1 << 3 | CS_YUV | CS_PLANAR,       // 0xA0000008
  CS_I420 = 1 << 4 | CS_YUV | CS_PLANAR,       // 0xA0000010
};

// Planar YUV and grey formats beyond YV12 and I420 (4:2:0, 4:2:2, 4:4:4, 4:1:1, mono at
// 8 to 16 bits), for the frame server's own filters. A type is CS_PLANAR | CS_YUV |
// CS_SAMPLED_PLANAR with a sampling code and the bits per sample in fields of their own.
// None carries the bits of YV12, I420 or YUY2, so a plug-in that tests for those refuses
// them. Above 8 bits a sample takes two bytes in native order; 8-bit 4:2:0 is always YV12.
enum : int {
  CS_SAMPLED_PLANAR = 1 << 7,
  CS_SAMPLING_SHIFT = 8,
  CS_SAMPLING_MASK = 7 << CS_SAMPLING_SHIFT,
  CS_SAMPLING_420 = 1 << CS_SAMPLING_SHIFT,
  CS_SAMPLING_422 = 2 << CS_SAMPLING_SHIFT,
  CS_SAMPLING_444 = 3 << CS_SAMPLING_SHIFT,
  CS_SAMPLING_411 = 4 << CS_SAMPLING_SHIFT,
  CS_SAMPLING_MONO = 5 << CS_SAMPLING_SHIFT,
  CS_SAMPLE_BITS_SHIFT = 16,
  CS_SAMPLE_BITS_MASK = 31 << CS_SAMPLE_BITS_SHIFT,
};

// The type of a sampled planar format; sampling is one of CS_SAMPLING_*, bits 8 to 16.
constexpr int SampledPlanarType(int sampling, int bitsPerSample) {
  return CS_PLANAR | CS_YUV | CS_SAMPLED_PLANAR | sampling | bitsPerSample << CS_SAMPLE_BITS_SHIFT;
}
constexpr bool IsSampledPlanarType(int pixelType) {
  return (pixelType & (CS_PLANAR | CS_YUV | CS_SAMPLED_PLANAR)) == (CS_PLANAR | CS_YUV | CS_SAMPLED_PLANAR);
}
constexpr int SamplingOf(int pixelType) { return pixelType & CS_SAMPLING_MASK; }
constexpr int SampleBitsOf(int pixelType) {
  return (pixelType & CS_SAMPLE_BITS_MASK) >> CS_SAMPLE_BITS_SHIFT;
}

enum { CACHE_NOTHING = 0, CACHE_RANGE = 1 };

struct VideoInfo {
  int width = 0;
  int height = 0;
  unsigned fps_numerator = 0;
  unsigned fps_denominator = 1;
  int num_frames = 0;
  int pixel_type = CS_UNKNOWN;
  int audio_samples_per_second = 0;
  int sample_type = 0;
  int64_t num_audio_samples = 0;
  int nchannels = 0;
  int image_type = 0;

  bool HasVideo() const { return width != 0; }
  bool HasAudio() const { return audio_samples_per_second != 0; }
  bool Is(int property) const { return (pixel_type & property) == property; }
  bool IsYV12() const { return Is(CS_YV12); }
  bool IsI420() const { return Is(CS_I420); }
  bool IsPlanar420() const { return IsYV12() || IsI420(); }
  bool IsYUY2() const { return Is(CS_YUY2); }
  bool IsPlanar() const { return (pixel_type & CS_PLANAR) != 0; }
};

// Adds and drops references on a counted object; the object deletes itself at zero.
template <class T>
class CountedHandle {
 public:
  CountedHandle() = default;
  CountedHandle(T* p) : ptr_(p) { Acquire(); }  // NOLINT: handles convert from raw objects
  CountedHandle(const CountedHandle& other) : ptr_(other.ptr_) { Acquire(); }
  CountedHandle(CountedHandle&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  ~CountedHandle() { Release(); }
  CountedHandle& operator=(const CountedHandle& other) {
    T* old = ptr_;
    ptr_ = other.ptr_;
    Acquire();
    if (old) old->Release();
    return *this;
  }
  CountedHandle& operator=(CountedHandle&& other) noexcept {
    if (this != &other) {
      Release();
      ptr_ = other.ptr_;
      other.ptr_ = nullptr;
    }
    return *this;
  }
  T* operator->() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  bool operator!() const { return ptr_ == nullptr; }

 private:
  void Acquire() {
    if (ptr_) ptr_->AddRef();
  }
  void Release() {
    if (ptr_) ptr_->Release();
    ptr_ = nullptr;
  }
  T* ptr_ = nullptr;
};

// A counted object; the last Release deletes it through its virtual destructor,
// so the side that made it also frees it.
class Counted {
 public:
  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int RefCount() const { return refs_.load(std::memory_order_acquire); }

 protected:
  Counted() = default;
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  virtual ~Counted() = default;

 private:
  std::atomic<int> refs_{0};
};

// A video frame: luma (or interleaved rows) and, for planar formats, two chroma planes
// in one buffer. The frame server allocates frames; plug-ins only read and write them.
class VideoFrame : public Counted {
 public:
  int GetPitch(int plane = 0) const { return IsChroma(plane) ? pitchUV_ : pitch_; }
  int GetRowSize(int plane = 0) const { return IsChroma(plane) ? rowSizeUV_ : rowSize_; }
  int GetHeight(int plane = 0) const { return IsChroma(plane) ? heightUV_ : height_; }
  const uint8_t* GetReadPtr(int plane = 0) const { return base_ + Offset(plane); }
  // Writing is allowed only while one handle holds the frame.
  bool IsWritable() const { return RefCount() == 1; }
  uint8_t* GetWritePtr(int plane = 0) const { return IsWritable() ? base_ + Offset(plane) : nullptr; }

 protected:
  VideoFrame() = default;
  // Describes where the planes lie in the buffer that the concrete frame owns.
  void SetLayout(uint8_t* base, int pitch, int rowSize, int height, int offsetU, int offsetV, int pitchUV,
                 int rowSizeUV, int heightUV) {
    base_ = base;
    pitch_ = pitch;
    rowSize_ = rowSize;
    height_ = height;
    offsetU_ = offsetU;
    offsetV_ = offsetV;
    pitchUV_ = pitchUV;
    rowSizeUV_ = rowSizeUV;
    heightUV_ = heightUV;
  }

 private:
  static bool IsChroma(int plane) { return plane == PLANAR_U || plane == PLANAR_V; }
  int Offset(int plane) const { return plane == PLANAR_U ? offsetU_ : plane == PLANAR_V ? offsetV_ : 0; }
  uint8_t* base_ = nullptr;
  int pitch_ = 0, rowSize_ = 0, height_ = 0;
  int offsetU_ = 0, offsetV_ = 0;
  int pitchUV_ = 0, rowSizeUV_ = 0, heightUV_ = 0;
};

using PVideoFrame = CountedHandle<VideoFrame>;

class IScriptEnvironment;

// A clip in the filter graph. The virtual operations keep this order.
class IClip : public Counted {
 public:
  virtual int GetVersion() { return 2; }
  virtual PVideoFrame GetFrame(int n, IScriptEnvironment* env) = 0;
  virtual bool GetParity(int n) = 0;
  virtual void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) = 0;
  virtual void SetCacheHints(int cachehints, int frame_range) = 0;
  virtual const VideoInfo& GetVideoInfo() = 0;
  ~IClip() override = default;
};

using PClip = CountedHandle<IClip>;

// A script value: void, clip, bool, int, float, string or array. Strings and array
// elements are not owned; the caller keeps them alive for as long as the value is used.
class AVSValue {
 public:
  AVSValue() = default;
  AVSValue(IClip* c) : type_('c'), clip_(c) {
    if (c) c->AddRef();
  }                                                                     // NOLINT
  AVSValue(const PClip& c) : AVSValue(c.get()) {}                       // NOLINT
  AVSValue(bool b) : type_('b'), boolean_(b) {}                         // NOLINT
  AVSValue(int i) : type_('i'), integer_(i) {}                          // NOLINT
  AVSValue(float f) : type_('f'), floating_(f) {}                       // NOLINT
  AVSValue(double f) : type_('f'), floating_(static_cast<float>(f)) {}  // NOLINT
  AVSValue(const char* s) : type_('s'), string_(s) {}                   // NOLINT
  AVSValue(const AVSValue* elements, int size) : type_('a'), size_(size), array_(elements) {}
  AVSValue(const AVSValue& other) { CopyFrom(other); }
  AVSValue& operator=(const AVSValue& other) {
    if (this != &other) {
      IClip* old = type_ == 'c' ? clip_ : nullptr;
      CopyFrom(other);
      if (old) old->Release();
    }
    return *this;
  }
  ~AVSValue() {
    if (type_ == 'c' && clip_) clip_->Release();
  }

  bool Defined() const { return type_ != 'v'; }
  bool IsClip() const { return type_ == 'c'; }
  bool IsBool() const { return type_ == 'b'; }
  bool IsInt() const { return type_ == 'i'; }
  bool IsFloat() const { return type_ == 'f' || type_ == 'i'; }  // an int counts as float
  bool IsString() const { return type_ == 's'; }
  bool IsArray() const { return type_ == 'a'; }
  char Type() const { return type_; }

  PClip AsClip() const { return IsClip() ? PClip(clip_) : PClip(); }
  bool AsBool(bool def = false) const { return IsBool() ? boolean_ : def; }
  int AsInt(int def = 0) const { return IsInt() ? integer_ : def; }
  double AsFloat(double def = 0.0) const { return type_ == 'i' ? integer_ : type_ == 'f' ? floating_ : def; }
  const char* AsString(const char* def = nullptr) const { return IsString() ? string_ : def; }

  int ArraySize() const { return IsArray() ? size_ : 1; }
  // An index at or past the size gives an undefined value.
  const AVSValue& operator[](int index) const {
    static const AVSValue undefined{};  // braced: clang refuses a default-initialised const
    if (IsArray()) return index >= 0 && index < size_ ? array_[index] : undefined;
    return index == 0 ? *this : undefined;
  }

 private:
  void CopyFrom(const AVSValue& other) {
    type_ = other.type_;
    size_ = other.size_;
    switch (type_) {
      case 'c':
        clip_ = other.clip_;
        if (clip_) clip_->AddRef();
        break;
      case 'b':
        boolean_ = other.boolean_;
        break;
      case 'i':
        integer_ = other.integer_;
        break;
      case 'f':
        floating_ = other.floating_;
        break;
      case 's':
        string_ = other.string_;
        break;
      case 'a':
        array_ = other.array_;
        break;
      default:
        clip_ = nullptr;
        break;
    }
  }

  char type_ = 'v';
  int size_ = 0;
  union {
    IClip* clip_ = nullptr;
    bool boolean_;
    int integer_;
    float floating_;
    const char* string_;
    const AVSValue* array_;
  };
};

// The host's services to a plug-in.
class IScriptEnvironment {
 public:
  using ApplyFunc = AVSValue (*)(AVSValue args, void* user_data, IScriptEnvironment* env);

  virtual ~IScriptEnvironment() = default;
  virtual void AddFunction(const char* name, const char* params, ApplyFunc apply, void* user_data) = 0;
  // Formats printf-style and raises the host's error; never returns.
  [[noreturn]] virtual void ThrowError(const char* format, ...) = 0;
  // Replaces a shared frame by a copy held by the caller alone.
  virtual bool MakeWritable(PVideoFrame* frame) = 0;
  virtual PVideoFrame NewVideoFrame(const VideoInfo& vi) = 0;
};

// A filter that passes everything to its child except what it overrides.
class GenericVideoFilter : public IClip {
 public:
  explicit GenericVideoFilter(PClip child) : child(std::move(child)), vi(this->child->GetVideoInfo()) {}
  PVideoFrame GetFrame(int n, IScriptEnvironment* env) override { return child->GetFrame(n, env); }
  bool GetParity(int n) override { return child->GetParity(n); }
  void GetAudio(void* buf, int64_t start, int64_t count, IScriptEnvironment* env) override {
    child->GetAudio(buf, start, count, env);
  }
  void SetCacheHints(int, int) override {}
  const VideoInfo& GetVideoInfo() override { return vi; }

 protected:
  PClip child;
  VideoInfo vi;
};

// The plug-in's entry: registers its functions and returns its description.
using PluginInitFunction = const char*(ZELKOR_PLUGIN_CALL*)(IScriptEnvironment* env);
#define ZELKOR_PLUGIN_ENTRY_NAME "AvisynthPluginInit2"
