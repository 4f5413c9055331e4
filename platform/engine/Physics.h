#pragma once
// The physics world of one runtime. (Being built: colliders, bodies, queries.)
namespace gh {

class Physics {
public:
    void Step(float dt);
};

}  // namespace gh
