// Unique names: naming 100 new objects of a type costs the same whether none or 10,000 of
// that type exist, because names are never freed and the registry resumes each prefix where it
// stopped. Each iteration times, with the registry at the same size, the first 100 objects of
// a fresh type and 100 objects of another fresh type after 10,000 of it (made untimed), and the
// ratio of the median batch times is printed at the end.
#include "sceneobjects/SceneObject.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBatch = 100;
constexpr int kExisting = 10000;

using Clock = std::chrono::steady_clock;
using Objects = std::vector<std::unique_ptr<vrkui::SceneObject>>;

std::vector<double> g_firstBatch, g_laterBatch;

// What the factory does for every new shape: construct, then take the type's next name.
void Create(const std::string& prefix, int count, Objects& objects)
{
    for (int i = 0; i < count; ++i) {
        objects.push_back(std::make_unique<vrkui::SceneObject>());
        objects.back()->SetName(vrkui::SceneObject::UniqueName(prefix));
    }
}

double TimeBatch(const std::string& prefix, Objects& objects)
{
    const Clock::time_point start = Clock::now();
    Create(prefix, kBatch, objects);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void BM_UniqueNames(benchmark::State& state)
{
    int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Prefixes end in a non-digit, so no name of one type can be read as another's.
        const std::string first = "FirstType" + std::to_string(serial) + "_";
        const std::string later = "LaterType" + std::to_string(serial) + "_";
        ++serial;
        Objects objects;
        objects.reserve(kExisting + 2 * kBatch);
        Create(later, kExisting, objects);
        state.ResumeTiming();
        g_firstBatch.push_back(TimeBatch(first, objects));
        g_laterBatch.push_back(TimeBatch(later, objects));
        state.PauseTiming();
        if (objects.back()->GetName() != later + std::to_string(kExisting + kBatch)) state.SkipWithError("wrong name");
        objects.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UniqueNames)->Iterations(30)->Unit(benchmark::kMicrosecond);

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double first = Median(g_firstBatch), later = Median(g_laterBatch);
    if (first > 0.0) {
        std::printf("\n100 new objects of a type: first 100 %.1f us, after %d of the type %.1f us (medians of %zu)\n",
                    first, kExisting, later, g_firstBatch.size());
        std::printf("%-52s %6.2fx  (target <= 1.5x)\n", "after 10,000 / first 100", later / first);
    }
    benchmark::Shutdown();
    return 0;
}
