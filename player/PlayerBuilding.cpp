/*
 * Turns the owner's crosshair and selected item into a placement claim, judges that claim on the
 * server, and carries weapon damage to the voxel worlds. Build only sends a command; PlaceClaimed
 * checks it step by step and writes the voxel. A hit runs from HitVoxel through a broadcast to
 * DamageVoxel, except that a server without a client calls DamageVoxel itself and then stores the
 * chunk with KeepChunk. Positions between these steps are scene positions and become voxel
 * positions just before the voxel world is asked.
 */
#include "player/PlayerBuilding.h"

#include "survival/TntCharges.h"

#include <cmath>
#include <span>

#include "combat/Pickups.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Collider.h"
#include "platform/engine/Log.h"
#include "platform/engine/Physics.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/voxel/FirstPersonController.h"
#include "platform/voxel/LocalInventory.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"
#include "player/PlayerTemplate.h"
#include "world/WorldState.h"
#include "world/WorldStore.h"

namespace gh {

namespace {
constexpr int kSolidOpacity = 6;  // against at least this, a new voxel goes next to the hit one
constexpr float kPourDistance = 3;
// A hit normal with more upward part than this counts as the top of a voxel: straight up gives 1,
// a side face gives 0.
constexpr float kTopFace = 0.9f;
// Compared with a squared distance, so it stands for half a unit.
constexpr float kPushOutSquared = 0.25f;
constexpr float kEyeHeight = 1.6f;    // without a camera mount
constexpr float kCrosshairReach = 8;  // without a first-person controller
// A built voxel's centre lies up to about two units beyond the crosshair hit: the hit voxel's
// half diagonal and the step by the face normal.
constexpr float kCellReach = 2;
constexpr float kReachTolerance = 1;
// The server copy trails the owner by the network's delay: about a fifth of a second at flying
// speed.
constexpr float kLagReach = 2;

// A distance that is not a number fails every "greater than" test and would slip through the reach
// check, so PlaceClaimed asks this first.
bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

// The larger horizontal part of the view decides. A forward of (0.8, 0, 0.6) gives 1 and (-0.8, 0,
// 0.6) gives 3; with equal parts, as in (0.7, 0, -0.7), z decides and gives 2.
int PlayerBuilding::FacingRotation(const Vec3& forward) {
    if (std::fabs(forward.x) > std::fabs(forward.z)) return forward.x > 0 ? 1 : 3;
    return forward.z < 0 ? 2 : 0;
}

void PlayerBuilding::Build() {
    NetworkPlayer& p = player_;
    VoxelWorld* env = p.env;
    LocalInventory* inventory = p.localInventory;
    FirstPersonController* fp = p.fpController.get();
    SceneObject* camera = p.cam.get();
    if (!env || !inventory || !fp || !camera) return;
    const InventoryEntry* selected = inventory->GetSelectedItem();
    if (!selected || !selected->item) return;
    const ItemDef* item = selected->item;
    // Read before ConsumeItem changes the stack, because the amount placed depends on what was
    // there beforehand.
    const float quantity = selected->quantity;
    const Vec3 cameraPos = camera->transform().position();
    const Vec3 forward = camera->transform().forward();
    // General items are thrown, not built.
    if (item->kind == ItemKind::General) return p.ThrowCurrentItem();
    if (item->kind != ItemKind::Voxel || !item->voxelType) return;
    const VoxelType* itemType = item->voxelType;

    const bool onBlock = fp->aimsAtVoxel();
    const VoxelHit& aim = fp->aimHit();
    const VoxelType* hitType = onBlock ? aim.type : nullptr;
    Vec3 placePos;
    if (!onBlock) {
        // Water can be poured into the air; anything else needs a block to go against.
        if (!itemType->isWater()) return;
        placePos = cameraPos + forward * kPourDistance;
    } else {
        placePos = env->ToScene(aim.voxelCenter);
        // A dense voxel keeps its cell and the new one goes a step along the normal: with the hit
        // centre at (4.5, 2.5, 7.5) and normal (0, 1, 0), it lands at (4.5, 3.5, 7.5). Below the
        // opacity limit the new voxel takes the hit cell itself.
        if (hitType && hitType->opacity >= kSolidOpacity) placePos += aim.normal;
        // These limits apply to top faces only: nothing is built on top of vegetation, and only
        // water goes on top of water.
        if (aim.normal.y > kTopFace) {
            if (!hitType || hitType->isVegetation()) return;
            if (hitType->isWater() && !itemType->isWater()) return;
        }
    }
    const VoxelType* placed = itemType;
    bool promoted = false;
    // Building a type onto itself can upgrade the hit voxel instead of adding one, so the position
    // returns to the hit cell and the step along the normal is undone.
    if (onBlock && hitType == itemType && itemType->promotesTo) {
        placed = itemType->promotesTo;
        placePos = env->ToScene(aim.voxelCenter);
        promoted = true;
    }
    const int rotation = placed->placeFacingPlayer && placed->textureRotation ? FacingRotation(forward) : 0;
    // A promotion skips this test because it goes into the cell of the voxel it replaces. The test
    // comes before ConsumeItem, so a cancelled placement costs no item.
    if (!promoted && env->WouldOverlap(env->ToVoxel(placePos), placed, rotation, 1 << env->layer)) {
        fp->PlayCancelSound();
        return;
    }
    const bool isTnt = item->name == LocalInventory::kTntItem;
    if (!env->buildMode) inventory->ConsumeItem();
    // A partial stack places what it has: 0.4 places 0.4, while 5 places 1.
    const float amount = quantity < 1 ? quantity : 1;
    if (isTnt) {
        // A charge is the server's to place and blast: this world changes only through it.
        if (auto* charges = p.object().GetComponent<TntCharges>()) charges->Place(placePos);
        return;
    }
    p.CmdPlaceVoxel(placePos, placed->name, amount, int32_t(rotation));
    if (!placed->buildSound.empty()) env->PlaySound(placed->buildSound, env->ToVoxel(placePos));
    const Vec3 d = cameraPos - placePos;
    // Steps the player out of a voxel built almost at the camera. A pour into the air lies 3 units
    // away, 9 when squared, so the normal is used here only after a real block hit.
    if (glm::dot(d, d) < kPushOutSquared) fp->MoveTo(p.transform().position() + aim.normal);
}

void PlayerBuilding::Refuse(const std::string& why) {
    player_.WarnRefused("CmdPlaceVoxel", "CmdPlaceVoxel", why);
}

// Without a first-person controller this is 8 + 2 = 10 units.
float PlayerBuilding::BuildMaxDistance() const {
    const FirstPersonController* fp = player_.fpController.get();
    return (fp ? fp->crosshairDistance : kCrosshairReach) + kCellReach;
}

Vec3 PlayerBuilding::ServerEye() const {
    if (SceneObject* anchor = player_.cameraAnchor.get()) return anchor->transform().position();
    return player_.transform().position() + Vec3(0, kEyeHeight, 0);
}

// The box is centred on the cell, so 4.2 becomes 4.5, and is slightly smaller than the cell, so a
// player who merely touches its side does not block it. Colliders without a player above them and
// the builder's own are ignored.
bool PlayerBuilding::InsideAnotherPlayer(const Vec3& voxelPos, int rotation) const {
    VoxelWorld* env = player_.env;
    const Vec3 centre = env->ToScene(glm::floor(voxelPos) + Vec3(0.5f));
    for (Collider* c : player_.runtime().physics().CollidersInBox(
             centre, Vec3(0.49f), math::RotationAbout(90.0f * float(rotation), math::Up),
             1 << PlayerTemplate::kPlayersLayer, VolumeHits::Skip)) {
        NetworkPlayer* owner = c->object().FindInParents<NetworkPlayer>();
        if (owner && owner != &player_) return true;
    }
    return false;
}

// Each refusal returns before the world is touched. The rate limit comes first, so refused claims
// use it up as well.
void PlayerBuilding::PlaceClaimed(const Vec3& placePos, const std::string& voxelTypeName, float amount,
                                  int textureRotation) {
    VoxelWorld* env = player_.env;
    if (!env) return;
    if (!placements_.Take(player_.runtime().clock().realTime()))
        return Refuse("more than " + std::to_string(kPlacementsPerSecond) + " placements a second");
    const VoxelType* type = env->FindVoxelType(voxelTypeName);
    if (!type) return Refuse("a voxel type this world does not know");
    if (!Finite(placePos) || !std::isfinite(amount)) return Refuse("a position or amount that is no number");
    if (textureRotation < 0 || textureRotation > 3)
        return Refuse("rotation " + std::to_string(textureRotation) + " is not 0..3");
    // An amount of 1.7 becomes 1; a negative one becomes 0 and is refused just below.
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount <= 0) return Refuse("nothing to place");
    // With a crosshair distance of 8 the limit is 8 + 2 + 1 + 2 = 13 units from the server's own
    // idea of the eye, not from a point the client sends.
    if (glm::length(placePos - ServerEye()) > BuildMaxDistance() + kReachTolerance + kLagReach)
        return Refuse("the position lies beyond the player's reach");
    const Vec3 voxelPos = env->ToVoxel(placePos);
    if (type->solid && InsideAnotherPlayer(voxelPos, textureRotation)) return Refuse("inside another player");
    if (!env->PlaceVoxel(voxelPos, type, amount, textureRotation, Vec4(1, 1, 1, 1), false, true))
        Refuse("the position lies outside the world");
}

void PlayerBuilding::HitVoxel(const VoxelHit& hit, int damage) {
    VoxelWorld* env = player_.env;
    if (!env || !hit.isVoxel()) return;
    const Vec3 chunkPosition = env->ToScene(hit.chunk->position);
    const Vec3 centre = env->ToScene(hit.voxelCenter), point = env->ToScene(hit.point);
    // A blow that breaks a collectable voxel leaves its pickup. A voxel that takes no damage
    // (strength 0) never breaks, so it leaves nothing however often it is hit.
    const VoxelType* type = env->TypeOf(hit.chunk->Get(hit.voxelIndex));
    // Read before the damage is applied further down, since afterwards the voxel may be gone. With
    // a strength of 5, a damage of 5 leaves a pickup and 4 does not.
    const int strength = env->VoxelStrength(hit.chunk, hit.voxelIndex);
    if (type && strength > 0 && damage >= strength && type->collectable && !type->isVegetation())
        Pickups::DropVoxel(type, centre);
    player_.RpcDamageVoxel(chunkPosition, int32_t(hit.voxelIndex), centre, hit.normal, point,
                           int32_t(damage));
    if (player_.isClient()) return;  // a host damages its world through the broadcast
    // The flag belongs to the whole voxel world, so its earlier value is put back as soon as this
    // one change is done.
    const bool capture = env->raiseChunkEvents;
    env->raiseChunkEvents = false;
    DamageVoxel(chunkPosition, hit.voxelIndex, centre, hit.normal, point, damage, false);
    env->raiseChunkEvents = capture;
    // Must follow DamageVoxel, so that the stored bytes hold the damaged chunk.
    KeepChunk(chunkPosition);
}

void PlayerBuilding::KeepChunk(const Vec3& chunkPosition) const {
    WorldState* world = WorldState::instance();
    VoxelWorld* env = player_.env;
    if (!world || !world->store || !env) return;
    Chunk* chunk = env->GetChunk(env->ToVoxel(chunkPosition) + Vec3(0.5f));
    if (!chunk) return;
    // Stored under the chunk's coordinate; when there are no encoded bytes, the store is left as
    // it was.
    if (auto bytes = env->EncodedChunk(chunk))
        world->store->Put(chunk->coord, std::span<const uint8_t>(bytes->data(), bytes->size()));
}

// Rebuilds the hit from scene positions in this peer's own voxel space and reads the voxel from
// its own chunk. If the chunk is absent here or the voxel already empty, nothing happens.
void PlayerBuilding::DamageVoxel(const Vec3& chunkPosition, int voxelIndex, const Vec3& voxelCenter,
                                 const Vec3& normal, const Vec3& point, int damage, bool isClient) {
    VoxelWorld* env = player_.env;
    if (!env) return;
    // Half a voxel inside: a rounding error in the pivot must not pick the neighbouring chunk.
    Chunk* chunk = env->GetChunk(env->ToVoxel(chunkPosition) + Vec3(0.5f));
    if (!chunk) return;
    // Must come before the chunk is read, as the index is the caller's number.
    if (voxelIndex < 0 || voxelIndex >= Chunk::kVolume) {
        LogError("DamageVoxel: voxel index " + std::to_string(voxelIndex) + " lies outside the chunk");
        return;
    }
    const Voxel voxel = chunk->Get(voxelIndex);
    VoxelType* type = voxel.empty() ? nullptr : env->FindVoxelType(voxel.type);
    if (!type) return;
    // The networked pickup stands for what breaks; the voxel world must not drop its own.
    const bool collectable = type->collectable;
    // The type is shared by every voxel of its kind, so the flag is cleared only around the one
    // call. A return added before it is restored would leave the whole type uncollectable.
    type->collectable = false;
    VoxelHit hit;
    hit.chunk = chunk;
    hit.voxelIndex = voxelIndex;
    hit.voxelCenter = env->ToVoxel(voxelCenter);
    hit.normal = normal;
    hit.point = env->ToVoxel(point);
    hit.voxel = voxel;
    hit.type = type;
    env->DamageVoxel(hit, damage, isClient, isClient);
    type->collectable = collectable;
}

}  // namespace gh
