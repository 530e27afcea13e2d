// Open, save and insertion of full .dt3 files (every table filled), as the
// file commands do them, and their ratios against the plain file operations
// on the same bytes in the same run: a read() of the whole file, and a
// durable write (write, fsync of the file and its folder) of it. Printed as "RATIO name value op
// goal".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "screen/file_io.h"
#include "screen/screen_file.h"

namespace {

namespace fs = std::filesystem;
using kestrel::DocumentTables;
using kestrel::FileStatus;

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
    fs::path file(const char* name = "full.dt3") const { return path_ / name; }

  private:
    fs::path path_;
};

void fill_random(DocumentTables& doc, unsigned seed) {
    std::mt19937 rng(seed);
    auto fill = [&rng](void* data, std::size_t size) {
        auto* p = static_cast<unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            p[i] = static_cast<unsigned char>(rng());
    };
    fill(doc.tags.data(), doc.tags.bytes());
    fill(doc.comments.data(), doc.comments.bytes());
    fill(doc.pictures.data(), doc.pictures.bytes());
}

std::unique_ptr<kestrel::ScreenDocument> full_document() {
    auto doc = kestrel::make_screen_document();
    fill_random(*doc, 7);
    return doc;
}

// Half the pages and comments in use, so that two of them can be merged.
void make_half_full(DocumentTables& doc, unsigned seed) {
    fill_random(doc, seed);
    for (int p = 49; p < kestrel::kPages; ++p) {
        for (int n = 0; n < kestrel::kSlotsPerPage; ++n) {
            doc.tag(p, n) = kestrel::TagRecord{};
            doc.picture(p, n) = kestrel::PictureRecord{};
        }
    }
    std::fill(doc.comments.begin() + 1499, doc.comments.end(), kestrel::CommentText{});
    doc.current_page = 0;
}

void BM_SaveFullDt3(benchmark::State& state) {
    BenchDir dir;
    const auto doc = full_document();
    for (auto _ : state) {
        if (kestrel::save_dt3(dir.file(), *doc) != FileStatus::kOk)
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kestrel::kDt3FileSize));
}
BENCHMARK(BM_SaveFullDt3)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_OpenFullDt3(benchmark::State& state) {
    BenchDir dir;
    if (kestrel::save_dt3(dir.file(), *full_document()) != FileStatus::kOk) {
        state.SkipWithError("save failed");
        return;
    }
    auto doc = kestrel::make_screen_document();
    for (auto _ : state) {
        if (kestrel::load_screen_file(dir.file(), kestrel::FileLayout::kDt3, *doc) !=
            FileStatus::kOk)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(doc->current_page);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kestrel::kDt3FileSize));
}
BENCHMARK(BM_OpenFullDt3)->Iterations(200)->Unit(benchmark::kMillisecond);

// An empty document is the longest scan: no page or comment ends it early.
void BM_MeasureEmptyDocument(benchmark::State& state) {
    const auto doc = kestrel::make_screen_document();
    for (auto _ : state)
        benchmark::DoNotOptimize(kestrel::measure_document(*doc));
}
BENCHMARK(BM_MeasureEmptyDocument)->Unit(benchmark::kMicrosecond);

// --- ratios against the plain file operations ---

// The reference read: the whole file with read() into a buffer that is reused.
bool plain_read(const fs::path& path, std::vector<char>& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t got = 0;
    ssize_t n = 0;
    while (got < buffer.size() && (n = ::read(fd, buffer.data() + got, buffer.size() - got)) > 0)
        got += static_cast<std::size_t>(n);
    ::close(fd);
    return got == buffer.size();
}

// The reference write: the same bytes written and synced to the disk with
// their folder entry, as a durable copy of the file is.
bool durable_write(const fs::path& path, const std::vector<char>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const kestrel::WriteBlock block{bytes.data(), bytes.size()};
    const bool ok = kestrel::write_blocks(fd, std::span(&block, 1)) && ::fsync(fd) == 0;
    const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool dir_ok = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);
    return ::close(fd) == 0 && ok && dir_ok;
}

double thread_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Wall time per run, or the thread's CPU time: the figure for work that only
// copies bytes between memory and the page cache, which a machine busy with
// other processes stretches in wall time alone.
double seconds_of(const std::function<bool()>& run, int repeats, bool cpu) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = thread_cpu_seconds();
    for (int i = 0; i < repeats; ++i) {
        if (!run()) {
            std::fprintf(stderr, "a file operation failed\n");
            std::exit(1);
        }
    }
    if (cpu) return (thread_cpu_seconds() - c0) / repeats;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / repeats;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct RatioRow {
    const char* name;
    std::function<bool()> reference;
    std::function<bool()> measured;
    int repeats;
    double goal;
    bool cpu;  // CPU time; else wall time (the syncs wait for the disk)
};

void report_ratios() {
    BenchDir dir;
    const auto full = full_document();
    const auto base = kestrel::make_screen_document();
    const auto added = kestrel::make_screen_document();
    make_half_full(*base, 11);
    make_half_full(*added, 12);
    if (kestrel::save_dt3(dir.file("full.dt3"), *full) != FileStatus::kOk ||
        kestrel::save_dt3(dir.file("base.dt3"), *base) != FileStatus::kOk ||
        kestrel::save_dt3(dir.file("added.dt3"), *added) != FileStatus::kOk) {
        std::fprintf(stderr, "cannot write the bench files\n");
        std::exit(1);
    }
    std::vector<char> buffer(kestrel::kDt3FileSize);
    std::vector<char> second(kestrel::kDt3FileSize);
    auto doc = kestrel::make_screen_document();

    const auto open_full = [&] {
        return kestrel::load_screen_file(dir.file("full.dt3"), kestrel::FileLayout::kDt3, *doc) ==
               FileStatus::kOk;
    };
    const RatioRow rows[] = {
        {"dt3_open/plain_read", [&] { return plain_read(dir.file("full.dt3"), buffer); }, open_full,
         20, 1.3, true},
        {"dt3_open_save/read_durable_write",
         [&] {
             return plain_read(dir.file("full.dt3"), buffer) &&
                    durable_write(dir.file("copy.dt3"), buffer);
         },
         [&] {
             return open_full() &&
                    kestrel::save_dt3(dir.file("saved.dt3"), *doc) == FileStatus::kOk;
         },
         3, 1.3, false},
        // The command-line insertion: two files read, merged, the result written.
        {"dt3_insert/read2_durable_write",
         [&] {
             return plain_read(dir.file("base.dt3"), buffer) &&
                    plain_read(dir.file("added.dt3"), second) &&
                    durable_write(dir.file("copy.dt3"), buffer);
         },
         [&] {
             DocumentTables b(kestrel::kForOverwrite), a(kestrel::kForOverwrite);
             return kestrel::read_dt3(dir.file("base.dt3"), b) == FileStatus::kOk &&
                    kestrel::read_dt3(dir.file("added.dt3"), a) == FileStatus::kOk &&
                    kestrel::insert_document(b, a).inserted &&
                    kestrel::save_dt3(dir.file("merged.dt3"), b) == FileStatus::kOk;
         },
         3, 1.5, false},
    };
    constexpr int kRounds = 9;
    for (const RatioRow& row : rows) {
        std::vector<double> ratios, refs, times;
        // Warm-up: the page cache holds the files and the heap the tables.
        seconds_of(row.reference, 1, row.cpu);
        seconds_of(row.measured, 1, row.cpu);
        for (int round = 0; round < kRounds; ++round) {
            const double ref = seconds_of(row.reference, row.repeats, row.cpu);
            const double t = seconds_of(row.measured, row.repeats, row.cpu);
            refs.push_back(ref);
            times.push_back(t);
            ratios.push_back(t / ref);
        }
        std::printf("%-34s %9.3f ms against %9.3f ms %s (medians of %d rounds)\n", row.name,
                    median(times) * 1e3, median(refs) * 1e3, row.cpu ? "CPU" : "wall", kRounds);
        std::printf("RATIO %s %.3f <= %.2f\n", row.name, median(ratios), row.goal);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    report_ratios();
    return 0;
}
