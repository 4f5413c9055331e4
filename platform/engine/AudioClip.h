#pragma once
// A sound as the silent engine knows it: a name and a length in seconds.
#include <string>

namespace gh {

struct AudioClip {
    std::string name;
    float length = 0;
};

}  // namespace gh
