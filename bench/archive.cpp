// PackedPicture decoding of a 1280 x 720 picture beside zlib inflating the
// same pixels, and a folder-archive lookup and read. Counters report output
// MB/s.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>

#include "archive/packed_picture.h"
#include "platform/folder_archive.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// A scene-like picture: smooth gradients, flat areas, a transparent band,
// light noise.
const std::vector<uint32_t>& ScenePixels() {
  // Built once on first use and shared by both picture benchmarks, so the same pixels feed the
  // packed encoder and zlib.
  static const std::vector<uint32_t> px = [] {
    std::vector<uint32_t> v(static_cast<size_t>(kWidth) * kHeight);
    std::mt19937 rng(42);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Rows 601 to 719 are the transparent band; there the whole pixel becomes 0, colour
        // included.
        uint32_t a = (y > 600) ? 0 : 0xFF;
        // Red ramps 0..254 across x and green 0..254 down y; blue alternates 200 and 40 in
        // 64-pixel squares.
        uint32_t r = (x * 255 / kWidth), g = (y * 255 / kHeight), b = ((x / 64 + y / 64) & 1) ? 200 : 40;
        // A disc of radius 150 centred at (640, 300), with noise only in the low three bits of
        // blue.
        if (((x - 640) * (x - 640) + (y - 300) * (y - 300)) < 150 * 150) r = 250, g = 220, b = 180 + (rng() & 7);
        v[static_cast<size_t>(y) * kWidth + x] = a ? (a << 24) | (r << 16) | (g << 8) | b : 0;
      }
    return v;
  }();
  return px;
}

void SetRate(benchmark::State& state, size_t bytesPerIteration) {
  // The MB/s counter is a rate, so the benchmark library divides the bytes by elapsed time;
  // dividing by 1e6 makes it megabytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerIteration));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * bytesPerIteration) / 1e6,
                                              benchmark::Counter::kIsRate);
}

void PackedPictureDecode(benchmark::State& state) {
  // The first argument turns on the run-length stage and the second the delta stage; the four Args
  // cover each pairing.
  const PackOptions options{state.range(0) != 0, state.range(1) != 0};
  // Encoding happens once, outside the timed loop.
  const std::vector<uint8_t> packed = EncodePackedPicture(ScenePixels().data(), kWidth, kHeight, options);
  state.counters["ratio"] = static_cast<double>(packed.size()) / (ScenePixels().size() * 4);
  PixelPicture out;
  for (auto _ : state) {
    // Each call resets out and allocates a fresh pixel buffer, so allocation is inside the timing;
    // kOverBudget also counts as failure.
    if (DecodePackedPicture(packed.data(), packed.size(), &out) != 0) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.pixels.data());
  }
  SetRate(state, ScenePixels().size() * 4);
}
BENCHMARK(PackedPictureDecode)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);

void ZlibInflateSamePixels(benchmark::State& state) {
  const auto& px = ScenePixels();
  const size_t rawSize = px.size() * 4;
  // compressBound gives the worst-case size; compress2 shrinks packedSize to the bytes it wrote.
  uLongf packedSize = compressBound(rawSize);
  std::vector<uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(px.data()), rawSize,
            static_cast<int>(state.range(0)));
  state.counters["ratio"] = static_cast<double>(packedSize) / rawSize;
  std::vector<uint8_t> out(rawSize);
  for (auto _ : state) {
    // Reset every pass because uncompress overwrites it with the length produced; out itself is
    // allocated once.
    uLongf outSize = rawSize;
    if (uncompress(out.data(), &outSize, packed.data(), packedSize) != Z_OK) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  SetRate(state, rawSize);
}
BENCHMARK(ZlibInflateSamePixels)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

void FolderArchiveLookupAndRead(benchmark::State& state) {
  // 2000 voice files of 8 KiB in 20 folders, like a voice archive.
  static std::vector<uint8_t> archive;
  if (archive.empty()) {
    std::vector<kit::FolderInput> files;
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) {
      std::vector<uint8_t> data(8192);
      for (auto& b : data) b = static_cast<uint8_t>((rng() & 15) + 'a');
      char name[64];
      // Files V00000..V01999 spread over folders CH00..CH19 by i % 20.
      std::snprintf(name, sizeof name, "CH%02d\\V%05d.ogg", i % 20, i);
      files.push_back({name, std::move(data)});
    }
    std::string error;
    kit::BuildFolderArchive(files, state.range(0) != 0, &archive, &error);
  }
  kit::FolderArchive ar;
  kit::OpenFolderArchiveMemory(archive.data(), archive.size(), &ar);
  std::vector<uint8_t> out;
  int i = 0;
  for (auto _ : state) {
    char name[64];
    // Folder, stem and extension differ in case from the stored names, so a lookup succeeds only
    // when matching ignores case.
    std::snprintf(name, sizeof name, "ch%02d\\v%05d.OGG", i % 20, i);
    // A step of 7 is coprime with 2000, so all 2000 names come up before any repeats.
    i = (i + 7) % 2000;
    kit::FolderFile f;
    if (kit::FindFolderArchiveFile(ar, name, &f) != 0 || kit::ReadFolderArchiveFile(ar, f, &out) != 0)
      state.SkipWithError("lookup failed");
    benchmark::DoNotOptimize(out.data());
  }
  SetRate(state, 8192);
}
BENCHMARK(FolderArchiveLookupAndRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
