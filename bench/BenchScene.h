// One scene of a benchmark program at a time: made for the running argument, made again when the argument
// changes, and released before the platform's statics go. A scene that holds the settings singleton cannot
// share the process with another.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace bench {

// `Scene` is built from the argument and answers it with Arg().
template <class Scene>
class OneScene {
  public:
    static Scene& For(int64_t arg) {
        std::unique_ptr<Scene>& scene = Current();
        if (!scene || scene->Arg() != arg) {
            scene.reset();
            scene = std::make_unique<Scene>(arg);
        }
        return *scene;
    }

    // The program's main: the benchmarks, then the scene's release.
    static int Main(int argc, char** argv) {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        Current().reset();
        benchmark::Shutdown();
        return 0;
    }

  private:
    static std::unique_ptr<Scene>& Current() {
        static std::unique_ptr<Scene> scene;
        return scene;
    }
};

}  // namespace bench
