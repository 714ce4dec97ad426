// The machine's floor for the command: T threads, each with its own arrays and plans,
// running the same r2c + c2r pairs of one plane size at once; no filter work, no I/O.
// Frames per second of a filter that does nothing but these transforms cannot be higher.
//
//   fft_floor WIDTH HEIGHT THREADS... [--wisdom FILE] [--zelkor-wisdom FILE]
//
// --zelkor-wisdom imports the command's wisdom cache (its first line is the cache's seal),
// so that the floor runs the very plans the command runs. Prints one line per thread
// count: "threads T pairs_per_second ms_per_pair".
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One thread's arrays and plans; made on the main thread, as the planner requires.
class PairOfPlans {
 public:
  PairOfPlans(int width, int height) : samples_(static_cast<size_t>(width) * height) {
    const size_t complexValues = static_cast<size_t>(width / 2 + 1) * height;
    real_ = static_cast<float*>(fftwf_malloc(samples_ * sizeof(float)));
    spectrum_ = static_cast<fftwf_complex*>(fftwf_malloc(complexValues * sizeof(fftwf_complex)));
    if (!real_ || !spectrum_) {
      std::fprintf(stderr, "fft_floor: out of memory\n");
      std::exit(1);
    }
    forward_ = fftwf_plan_dft_r2c_2d(height, width, real_, spectrum_, FFTW_MEASURE);
    inverse_ = fftwf_plan_dft_c2r_2d(height, width, spectrum_, real_, FFTW_MEASURE);
    // Zeros keep every value finite however often the pair runs; the pages are touched here,
    // before any clock.
    std::memset(real_, 0, samples_ * sizeof(float));
    std::memset(spectrum_, 0, complexValues * sizeof(fftwf_complex));
  }
  ~PairOfPlans() {
    fftwf_destroy_plan(forward_);
    fftwf_destroy_plan(inverse_);
    fftwf_free(real_);
    fftwf_free(spectrum_);
  }
  PairOfPlans(const PairOfPlans&) = delete;
  PairOfPlans& operator=(const PairOfPlans&) = delete;

  void Run() {
    fftwf_execute(forward_);
    fftwf_execute(inverse_);
  }

 private:
  size_t samples_;
  float* real_ = nullptr;
  fftwf_complex* spectrum_ = nullptr;
  fftwf_plan forward_ = nullptr;
  fftwf_plan inverse_ = nullptr;
};

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds for `threads` threads to run `pairs` pairs each, all starting together.
double TimeConcurrent(std::vector<PairOfPlans*>& plans, int pairs) {
  std::mutex mutex;
  std::condition_variable go;
  bool started = false;
  std::vector<std::thread> threads;
  for (PairOfPlans* p : plans) {
    threads.emplace_back([&, p] {
      {
        std::unique_lock<std::mutex> lock(mutex);
        go.wait(lock, [&] { return started; });
      }
      for (int i = 0; i < pairs; ++i) p->Run();
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double start = Now();
  {
    std::lock_guard<std::mutex> lock(mutex);
    started = true;
  }
  go.notify_all();
  for (std::thread& t : threads) t.join();
  return Now() - start;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  std::string wisdom;
  int width = 0, height = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--wisdom") == 0 && i + 1 < argc) {
      wisdom = argv[++i];
    } else if (std::strcmp(argv[i], "--zelkor-wisdom") == 0 && i + 1 < argc) {
      std::ifstream in(argv[++i]);
      std::stringstream text;
      std::string seal;
      std::getline(in, seal);
      text << in.rdbuf();
      if (!in || !fftwf_import_wisdom_from_string(text.str().c_str()))
        std::fprintf(stderr, "fft_floor: no wisdom taken from %s\n", argv[i]);
    } else if (width == 0) {
      width = std::atoi(argv[i]);
    } else if (height == 0) {
      height = std::atoi(argv[i]);
    } else {
      counts.push_back(std::atoi(argv[i]));
    }
  }
  if (width <= 0 || height <= 0 || counts.empty() ||
      std::any_of(counts.begin(), counts.end(), [](int c) { return c <= 0; })) {
    std::fprintf(stderr, "usage: fft_floor WIDTH HEIGHT THREADS... [--wisdom FILE] [--zelkor-wisdom FILE]\n");
    return 2;
  }
  if (!wisdom.empty()) fftwf_import_wisdom_from_filename(wisdom.c_str());

  const int most = *std::max_element(counts.begin(), counts.end());
  std::vector<PairOfPlans*> all;
  for (int i = 0; i < most; ++i) all.push_back(new PairOfPlans(width, height));
  if (!wisdom.empty()) fftwf_export_wisdom_to_filename(wisdom.c_str());

  // About a third of a second of pairs on one thread; the best of five runs per count.
  all[0]->Run();
  const double t0 = Now();
  all[0]->Run();
  const double one = std::max(Now() - t0, 1e-4);
  const int pairs = std::max(3, static_cast<int>(0.3 / one));
  for (int count : counts) {
    std::vector<PairOfPlans*> plans(all.begin(), all.begin() + count);
    double best = 1e30;
    for (int round = 0; round < 5; ++round) best = std::min(best, TimeConcurrent(plans, pairs));
    const double perSecond = static_cast<double>(count) * pairs / best;
    std::printf("threads %d %.2f %.3f\n", count, perSecond, best / pairs * 1e3);
  }
  for (PairOfPlans* p : all) delete p;
  return 0;
}
