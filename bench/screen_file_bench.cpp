// Open and save times of a full .dt3 file (every table filled), as the file
// commands do them: read through a staging copy, write beside and rename.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "screen/screen_file.h"

namespace {

namespace fs = std::filesystem;

class BenchDir {
  public:
    BenchDir() {
        std::string tmpl = (fs::temp_directory_path() / "kestrel-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path file() const { return path_ / "full.dt3"; }

  private:
    fs::path path_;
};

std::unique_ptr<kestrel::ScreenDocument> full_document() {
    auto doc = kestrel::make_screen_document();
    std::mt19937 rng(7);
    auto fill = [&rng](void* data, std::size_t size) {
        auto* p = static_cast<unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            p[i] = static_cast<unsigned char>(rng());
    };
    fill(doc->tags.data(), sizeof doc->tags);
    fill(doc->comments.data(), sizeof doc->comments);
    fill(doc->pictures.data(), sizeof doc->pictures);
    return doc;
}

void BM_SaveFullDt3(benchmark::State& state) {
    BenchDir dir;
    const auto doc = full_document();
    for (auto _ : state) {
        if (kestrel::save_dt3(dir.file(), *doc) != kestrel::FileStatus::kOk)
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kestrel::kDt3FileSize));
}
BENCHMARK(BM_SaveFullDt3)->Unit(benchmark::kMillisecond);

void BM_OpenFullDt3(benchmark::State& state) {
    BenchDir dir;
    if (kestrel::save_dt3(dir.file(), *full_document()) != kestrel::FileStatus::kOk) {
        state.SkipWithError("save failed");
        return;
    }
    auto doc = kestrel::make_screen_document();
    for (auto _ : state) {
        if (kestrel::load_screen_file(dir.file(), kestrel::FileLayout::kDt3, *doc) !=
            kestrel::FileStatus::kOk)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(doc->current_page);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kestrel::kDt3FileSize));
}
BENCHMARK(BM_OpenFullDt3)->Unit(benchmark::kMillisecond);

// An empty document is the longest scan: no page or comment ends it early.
void BM_MeasureEmptyDocument(benchmark::State& state) {
    const auto doc = kestrel::make_screen_document();
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrel::measure_document(*doc));
}
BENCHMARK(BM_MeasureEmptyDocument)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
