// Per-frame cost of the particle work at the pool's full size: moving and
// drawing 10000 particles (GL calls go to a stand-in that records nothing),
// and the scene's whole particle pass over its pool (respawning the dead,
// moving and drawing every particle) at a fixed count.
#include <benchmark/benchmark.h>

#include <vector>

#include "lod/LOD.h"
#include "particles/Particle.h"
#include "particles/Random.h"
#include "tests/support/fake/FakePlatform.h"
#include "scene/Mainform.h"
#include "tests/support/GLRecorder.h"
#include "tests/support/MainformTestPeer.h"

namespace {

std::vector<sparks::Particle> pool(int count) {
    sparks::seedRandom(1);
    std::vector<sparks::Particle> ps(static_cast<std::size_t>(count));
    for (auto& p : ps) {
        p.lifespan = 1 << 30;  // keep them moving for the whole run
        p.pe.force.direction.x = sparks::rnd() - 0.5;
        p.pe.force.direction.Y = sparks::rnd() / 2;
        if (sparks::rnd() > 0.9f) p.addTail(static_cast<int>(sparks::rnd() * 20) + 1, {}, {});
    }
    return ps;
}

void BM_MoveAndDraw(benchmark::State& state) {
    auto ps = pool(static_cast<int>(state.range(0)));
    glrec::recorder().recording = false;
    for (auto _ : state) {
        for (auto& p : ps) {
            p.move();
            p.draw();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MoveAndDraw)->Arg(15)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ScenePass(benchmark::State& state) {
    platform::fake::FakePlatform platform;
    sparks::Mainform form(platform);
    form.load();
    sparks::seedRandom(1);  // load seeds from the clock; the same particles every run
    sparks::MainformTestPeer::setCount(form, static_cast<double>(state.range(0)));
    glrec::recorder().recording = false;
    for (int i = 0; i < 200; ++i) sparks::MainformTestPeer::particlePass(form);  // past the first spawns
    for (auto _ : state) {
        sparks::MainformTestPeer::particlePass(form);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScenePass)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_Move(benchmark::State& state) {
    auto ps = pool(10000);
    for (auto _ : state) {
        for (auto& p : ps) p.move();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Move)->Unit(benchmark::kMicrosecond);

void BM_ControllerUpdate(benchmark::State& state) {
    sparks::LOD lod([](const std::string& s) { benchmark::DoNotOptimize(s.data()); });
    lod.setTargetFPS(24);
    lod.addSetting("Triangles", 10, 10000, -0.999);
    double fps = 20;
    for (auto _ : state) {
        lod.updateLODLevels(fps);
        fps = fps == 20 ? 28 : 20;
    }
}
BENCHMARK(BM_ControllerUpdate);

}  // namespace

BENCHMARK_MAIN();
