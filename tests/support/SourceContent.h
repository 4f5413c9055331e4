#pragma once
// The source tree's game content, loaded once per test program and made the default for every
// voxel world the tests create.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/voxel/Content.h"

namespace gh::test {

inline std::shared_ptr<Content> SourceContent() {
    static std::shared_ptr<Content> content = [] {
        std::string error;
        auto c = Content::Load(GH_CONTENT_DIR, error);
        EXPECT_TRUE(c) << error;
        Content::SetDefault(c);
        return c;
    }();
    return content;
}

}  // namespace gh::test
