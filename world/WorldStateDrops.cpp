// WorldState's pickups: the objects that stand for a dropped item or a broken voxel.
#include "combat/NetworkItem.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/voxel/ItemDef.h"
#include "platform/voxel/VoxelType.h"
#include "world/WorldState.h"

namespace gh {

// Returns the spawned object, or null when nothing could be spawned.
SceneObject* WorldState::DropItem(const ItemDef* item, const Vec3& position, const Quat& rotation) {
    if (!isServer()) {
        LogWarning("DropItem called without an active server");
        return nullptr;
    }
    if (!item) return nullptr;
    // A voxel item whose type names a drop becomes that drop. This is one step only: the new
    // item's own voxel type is not followed.
    if (item->kind == ItemKind::Voxel && item->voxelType && item->voxelType->dropItem)
        item = item->voxelType->dropItem;
    TemplateRegistry& templates = runtime().templates();
    // Tested after the swap above. Voxel items share one template, while other kinds look up their
    // own.
    const Template* t = item->kind == ItemKind::Voxel ? voxelTemplate : templates.Find(item->worldTemplate);
    if (!t) return nullptr;
    SceneObject* o = templates.Spawn(*t, position, rotation);
    if (!o) return nullptr;
    if (NetworkItem* pickup = o->GetComponent<NetworkItem>()) {
        pickup->itemDef = item;
        if (item->kind == ItemKind::Voxel) pickup->voxelTypeName = item->name;
    }
    return o;
}

// A type with a drop item takes DropItem's path, its substitution included. Otherwise the shared
// voxel template is spawned and its pickup gets only the type's name, with no itemDef set here.
SceneObject* WorldState::DropVoxel(const VoxelType* type, const Vec3& position) {
    if (!isServer()) {
        LogWarning("DropVoxel called without an active server");
        return nullptr;
    }
    if (!type) return nullptr;
    if (type->dropItem) return DropItem(type->dropItem, position, math::Identity());
    if (!voxelTemplate) return nullptr;
    SceneObject* o = runtime().templates().Spawn(*voxelTemplate, position);
    if (!o) return nullptr;
    if (NetworkItem* pickup = o->GetComponent<NetworkItem>()) pickup->voxelTypeName = type->name;
    return o;
}

}  // namespace gh
