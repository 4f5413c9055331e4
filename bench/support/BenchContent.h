#pragma once
// The source tree's game content for benchmarks, read once per benchmark program.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/voxel/Content.h"

namespace gh {

// Null, with the reason printed, when the content cannot be read.
inline std::shared_ptr<Content> BenchContent() {
    static std::shared_ptr<Content> content = [] {
        std::string error;
        auto c = Content::Load(GH_CONTENT_DIR, error);
        if (!c) std::fprintf(stderr, "content: %s\n", error.c_str());
        return c;
    }();
    return content;
}

// Makes the content every world's default; false, with the benchmark skipped, without it.
inline bool UseBenchContent(benchmark::State& state) {
    std::shared_ptr<Content> content = BenchContent();
    if (!content) {
        state.SkipWithError("the game content cannot be read");
        return false;
    }
    Content::SetDefault(content);
    return true;
}

}  // namespace gh
