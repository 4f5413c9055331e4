#include "platform/engine/Physics.h"

// Placeholder bodies until the physics implementation lands; queries find nothing.
namespace gh {

Physics::Physics() = default;
Physics::~Physics() = default;
void Physics::IgnoreLayerCollision(int, int, bool) {}
bool Physics::GetIgnoreLayerCollision(int, int) const { return false; }
void Physics::IgnoreCollision(Collider&, Collider&, bool) {}
bool Physics::Raycast(const Vec3&, const Vec3&, float, RaycastHit&, int, QueryTriggers, bool) const { return false; }
std::vector<RaycastHit> Physics::RaycastAll(const Vec3&, const Vec3&, float, int, QueryTriggers, bool) const { return {}; }
bool Physics::SphereCast(const Vec3&, float, const Vec3&, float, RaycastHit&, int, QueryTriggers) const { return false; }
std::vector<Collider*> Physics::OverlapSphere(const Vec3&, float, int, QueryTriggers) const { return {}; }
std::vector<Collider*> Physics::OverlapBox(const Vec3&, const Vec3&, const Quat&, int, QueryTriggers) const { return {}; }
void Physics::Step(float) {}

}  // namespace gh
