#pragma once
// A clip as the animator plays it: a length, a loop flag and named events at given times.
// The clip draws nothing; it only keeps time.
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace gh {

struct AnimationEvent {
    std::string functionName;  // the method called on the animator's object
    float time = 0;            // seconds from the clip's start
    MethodArg arg;
};

struct AnimationClip {
    std::string name;
    float length = 1;  // seconds
    bool loop = false;
    std::vector<AnimationEvent> events;

    AnimationClip& AddEvent(std::string functionName, float time, MethodArg arg = {}) {
        events.push_back({std::move(functionName), time, std::move(arg)});
        return *this;
    }
};

}  // namespace gh
