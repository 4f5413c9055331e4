/*
 * Swings the texture offset by a sine across and a cosine of half the rate upwards, so the path
 * closes after two swings across.
 */
#include "frontend/BackgroundAnimator.h"

#include <cmath>

#include "platform/engine/Image.h"
#include "platform/engine/Runtime.h"

namespace gh {

void BackgroundAnimator::OnBegin() {
    startedAt_ = runtime().clock().time();
    if (Image* image = backgroundImage.get()) image->textureScale = Vec2(scale, scale);
}

void BackgroundAnimator::OnFrame() {
    Image* image = backgroundImage.get();
    if (!image) return;
    // Subtracted as doubles before narrowing, so a long-running clock doesn't coarsen the motion.
    const float t = float(runtime().clock().time() - startedAt_);
    image->textureOffset = Vec2(scrollAmplitude * std::sin(phase + t * scrollSpeed),
                                scrollAmplitude * std::cos(phase + t * scrollSpeed * 0.5f));
}

}  // namespace gh
