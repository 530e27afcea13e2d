// kestrel-cli screen render --all of a full file (100 pages, each of 100 tags
// and 100 pictures) against the least the same painter does for those pages:
// each page painted into an image in a bare loop, in this process. The ratio
// compares CPU time (the command's process against this thread), in nine
// interleaved rounds (their median), so that a busy machine slows both alike.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <zlib.h>

#include <QApplication>
#include <QBuffer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "canvas/page_render.h"
#include "canvas/png_file.h"
#include "cpu_time.h"
#include "full_page.h"
#include "qt_bench_main.h"
#include "ratio.h"
#include "screen/screen_file.h"
#include "tests_common/temp_dir.h"

extern char** environ;

namespace kestrel {
namespace {

// Every page a copy of the full page.
std::unique_ptr<ScreenDocument> full_file() {
    auto doc = make_screen_document();
    bench::fill_full_page(*doc);
    for (int page = 1; page < kPages; ++page) {
        for (int slot = 0; slot < kSlotsPerPage; ++slot) {
            doc->tag(page, slot) = doc->tag(0, slot);
            doc->picture(page, slot) = doc->picture(0, slot);
        }
    }
    return doc;
}

double children_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// CPU seconds of one run of the command, or a negative number when it failed;
// `wall` gets the seconds it took by the clock.
double run_cpu_seconds(const std::vector<std::string>& args, double& wall) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const double before = children_cpu_seconds();
    const double started = wall_seconds();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    wall = wall_seconds() - started;
    return children_cpu_seconds() - before;
}

void BM_RenderAllVsBarePaintLoop(benchmark::State& state) {
    TempDir dir;
    auto doc = full_file();
    const std::string file = (dir.path() / "full.dt3").string();
    if (save_dt3(file, *doc) != FileStatus::kOk) {
        state.SkipWithError("the 100-page file could not be written");
        return;
    }
    const std::string cli = KESTREL_BINARY_DIR "/tools/kestrel-cli/kestrel-cli";
    const std::string format = state.range(0) == 0 ? "pdf" : "png";
    const std::vector<std::string> command = {
        cli, "screen", "render", file, "--all", "-o", (dir.path() / ("out." + format)).string()};
    // The bare loop: the same painter on one image, page after page.
    PageRenderer renderer(*doc);
    const auto bare_loop = [&](double& wall) {
        const double t0 = thread_cpu_seconds();
        const double started = wall_seconds();
        for (int page = 0; page < kPages; ++page)
            benchmark::DoNotOptimize(renderer.paint(page, false).constBits());
        wall = wall_seconds() - started;
        return thread_cpu_seconds() - t0;
    };

    std::vector<double> measured, reference, ratios, wall_ratios;
    for (auto _ : state) {
        for (int round = 0; round < 9; ++round) {
            double m_wall = 0, r_wall = 0;
            const double m = run_cpu_seconds(command, m_wall);
            if (m < 0) {
                state.SkipWithError("kestrel-cli screen render failed");
                return;
            }
            const double r = bare_loop(r_wall);
            wall_ratios.push_back(m_wall / r_wall);
            measured.push_back(m);
            reference.push_back(r);
            ratios.push_back(m / r);
        }
    }
    state.counters["render_all_ms"] = 1e3 * median_of(measured);
    state.counters["bare_loop_ms"] = 1e3 * median_of(reference);
    state.counters["wall_ratio"] = median_of(wall_ratios);
    state.SetLabel("kestrel-cli screen render --all -o out." + format);
    report_ratio(
        format == "pdf" ? "render_all_pdf_vs_bare_paint_loop" : "render_all_png_vs_bare_paint_loop",
        median_of(ratios), "<=", 3.0);
}
BENCHMARK(BM_RenderAllVsBarePaintLoop)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One page's PNG, written to memory page after page: the CPU time and size of
// a file, beside what zlib's fastest level makes of the same unfiltered rows.
// Arg 0 is the full page, 1 and 2 the demo file's two pages.
void BM_PngOfPage(benchmark::State& state) {
    auto doc = make_screen_document();
    int page = 0;
    if (state.range(0) == 0) {
        bench::fill_full_page(*doc);
    } else if (load_screen_file(KESTREL_SOURCE_DIR "/examples/demo.dt3", FileLayout::kDt3, *doc) !=
               FileStatus::kOk) {
        state.SkipWithError("examples/demo.dt3 could not be read");
        return;
    } else {
        page = static_cast<int>(state.range(0)) - 1;
    }
    PageRenderer renderer(*doc);
    const QImage image = renderer.paint(page, false);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    double cpu = 0;
    int pages = 0;
    for (auto _ : state) {
        buffer.seek(0);
        bytes.clear();
        const double t0 = thread_cpu_seconds();
        write_png_fast(image, buffer);
        cpu += thread_cpu_seconds() - t0;
        ++pages;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    std::vector<Bytef> rows;
    for (int y = 0; y < rgb.height(); ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), rgb.constScanLine(y), rgb.constScanLine(y) + 3 * rgb.width());
    }
    uLongf packed = compressBound(static_cast<uLong>(rows.size()));
    std::vector<Bytef> zlib(packed);
    compress2(zlib.data(), &packed, rows.data(), static_cast<uLong>(rows.size()), 1);
    state.counters["cpu_ms_per_page"] = 1e3 * cpu / pages;
    state.counters["png_bytes"] = static_cast<double>(bytes.size());
    state.counters["zlib1_bytes"] = static_cast<double>(packed);
}
BENCHMARK(BM_PngOfPage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

int main(int argc, char** argv) {
    return kestrel::run_qt_benchmarks(argc, argv);
}
