/*
 * Keeps the item in the hand, moves items between the owner's inventory and the world, and judges
 * the item commands on the server. SetHandItem shows the owner's choice and sends it;
 * SetHandItemClaimed looks it up and broadcasts it, and ShowCorrentHandItem shows it on a copy.
 * Throws and drops leave the inventory first, then travel as kind and name, which the server
 * resolves with FindItem and turns into pickups. ShowHandObject works from currentItem and
 * currentWeaponType, so both must be set before it runs.
 */
#include "player/PlayerItems.h"

#include <algorithm>
#include <cmath>

#include "combat/AnimationKeyword.h"
#include "combat/ItemTemplates.h"
#include "combat/Pickups.h"
#include "combat/Weapon.h"
#include "combat/WeaponTypeExtensions.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Appearance.h"
#include "platform/engine/AudioClip.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Clock.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/TemplateRegistry.h"
#include "platform/voxel/LocalInventory.h"
#include "platform/voxel/VoxelType.h"
#include "platform/voxel/VoxelWorld.h"
#include "player/NetworkPlayer.h"

namespace gh {

namespace {
constexpr const char* kPotionHealth = "healthPoints";

void PlaySound(NetworkPlayer& p, const std::string& clip) {
    if (AudioSource* source = p.thisAudioSource.get(); source && !clip.empty())
        source->PlayOnce(AudioClip{clip, 0});
}
}  // namespace

// Drops and throws name a voxel item by its voxel type, and other items by their own name.
std::string PlayerItems::WireName(const ItemDef& item) {
    return item.kind == ItemKind::Voxel && item.voxelType ? item.voxelType->name : item.name;
}

const ItemDef* PlayerItems::FindItem(ItemKind kind, const std::string& name) const {
    // Falls back to the global voxel world while the player has none of its own.
    VoxelWorld* env = player_.env ? player_.env : VoxelWorld::instance();
    return env ? env->FindItem(kind, name) : nullptr;
}

// ---- The hand item.

void PlayerItems::HideHandObject() {
    NetworkPlayer& p = player_;
    // Switched off rather than destroyed, because ShowHandObject takes the same object from
    // weaponsObjects when the item is chosen again.
    if (SceneObject* shown = p.currentItemObject.get()) shown->SetActive(false);
    p.currentItemObject = ObjectHandle();
    if (SceneObject* arrow = p.arrowDirection.get()) arrow->SetActive(false);
}

// The angles are added to the camera's rotation when the owner's spine turns, so each weapon pose
// needs its own. Whatever is not a bow, pistol or musket, the empty hand included, gets the last
// set.
void PlayerItems::SetSpine(WeaponType type) {
    Vec3& spine = player_.spineAdjustment;
    if (WeaponTypeExtensions::IsBow(type))
        spine = Vec3(5, -30, -90);
    else if (WeaponTypeExtensions::IsPistol(type))
        spine = Vec3(0, -65, -70);
    else if (WeaponTypeExtensions::IsMusket(type))
        spine = Vec3(0, -45, -90);
    else
        spine = Vec3(0, -90, -90);
}

void PlayerItems::SetWeaponPose(WeaponType type) {
    if (Animator* a = player_.thisAnimator.get(); a && a->HasParameter(AnimationKeyword::Weapon))
        a->SetInt(AnimationKeyword::Weapon, int(Weapon::GetWeaponAnimationId(type)));
}

// The old object is hidden first, while currentItemObject still points to it. The weapon type is
// set before ShowHandObject, which uses it to tell a bow from the rest.
void PlayerItems::SetHandItem(const ItemDef* item) {
    NetworkPlayer& p = player_;
    HideHandObject();
    p.currentItem = item;
    p.currentWeaponType = Weapon::GetWeaponType(item);
    SetWeaponPose(p.currentWeaponType);
    SetSpine(p.currentWeaponType);
    // The owner's own record; the server's copy learns of an item through the command only.
    p.currentItemName = item ? item->name : std::string();
    p.currentItemKind = int32_t(item ? item->kind : ItemKind::General);
    if (!item) return;
    ShowHandObject();
    p.CmdSetHandItem(int32_t(item->kind), item->name);
}

void PlayerItems::UnSelectItem() {
    if (LocalInventory* inventory = player_.localInventory) inventory->UnSelect();
    SetHandItem(nullptr);
}

void PlayerItems::ShowHandObject() {
    NetworkPlayer& p = player_;
    const ItemDef* item = p.currentItem;
    if (!item) return;
    if (WeaponTypeExtensions::IsBow(p.currentWeaponType)) {
        // The bow keeps the muzzle point it had.
        if (SceneObject* bow = p.bowObject.get()) {
            bow->SetActive(true);
            p.currentItemObject = bow;
        }
        if (SceneObject* arrow = p.arrowDirection.get()) arrow->SetActive(true);
        return;
    }
    // A name not seen before gets an empty handle here, which leads to the creation below; later
    // calls reuse the object kept under that name.
    SceneObject* hand = p.weaponsObjects[item->name].get();
    if (!hand) {
        // Every voxel shows in the one hand voxel model, textured with its icon.
        const ItemDef& model = item->kind == ItemKind::Voxel && p.handVoxel ? *p.handVoxel : *item;
        TemplateRegistry& templates = p.runtime().templates();
        if (const Template* t = templates.Find(ItemTemplates::HandModelName(model)))
            hand = templates.Spawn(*t);
        // An item without a hand model gets a bare object, so the muzzle and renderer lookups
        // below have something to work on.
        if (!hand) hand = &p.runtime().scene().CreateObject(item->name);
        if (SceneObject* bone = p.rightHand.get()) {
            hand->transform().SetParent(&bone->transform(), false);
            hand->transform().SetLocalPosition(Vec3(0));
            hand->transform().SetLocalRotation(math::Identity());
        }
        p.weaponsObjects[item->name] = hand;
    }
    hand->SetActive(true);
    p.currentItemObject = hand;
    SceneObject* tip = hand->Find("PistolTip");
    if (!tip) tip = hand->Find("MusketTip");
    // Without a named tip the hand object itself serves as the muzzle, so weaponTip is set for
    // every item that gets this far.
    p.weaponTip = tip ? &tip->transform() : &hand->transform();
    p.currentItemRenderer = hand->FindInChildren<Appearance>(true);
    // Comes after currentItemRenderer is set, since the texture goes to that renderer.
    if (item->kind == ItemKind::Voxel) UpdateHandVoxelTextures(item->name);
}

void PlayerItems::UpdateHandVoxelTextures(const std::string& voxelTypeName) {
    Appearance* look = player_.currentItemRenderer.get();
    VoxelWorld* env = player_.env;
    if (!look || voxelTypeName.empty() || !env) return;
    if (const VoxelType* type = env->FindVoxelType(voxelTypeName))
        look->OwnMaterial().mainTexture = type->icon;
}

// Sends no command, unlike SetHandItem, so showing a broadcast item does not set off another round
// of commands. The hand stays empty when this world does not know the item.
void PlayerItems::ShowCorrentHandItem(ItemKind itemKind, const std::string& itemObjName) {
    NetworkPlayer& p = player_;
    HideHandObject();
    if (itemObjName.empty()) return;
    p.currentItem = FindItem(itemKind, itemObjName);
    p.currentWeaponType = Weapon::GetWeaponType(p.currentItem);
    if (!p.currentItem) return;
    p.currentItemName = p.currentItem->name;
    p.currentItemKind = int32_t(p.currentItem->kind);
    ShowHandObject();
}

// ---- The owner's inventory.

void PlayerItems::AddToInventory(int amount, ItemKind category, const std::string& objName) {
    NetworkPlayer& p = player_;
    LocalInventory* inventory = p.localInventory;
    VoxelWorld* env = p.env;
    if (!inventory || !env) return;
    const ItemDef* item = FindItem(category, objName);
    if (!item) return;
    // An item without its own pickup sound uses the world's default.
    PlaySound(p, item->pickupSound.empty() ? env->defaultPickupSound : item->pickupSound);
    inventory->AddItem(item, float(amount));
    env->ShowMessage("Got " + std::to_string(amount) + "x " + item->title, 2, true, false);
    env->console().RefreshInventory(*inventory);
}

void PlayerItems::ThrowCurrentItem() {
    NetworkPlayer& p = player_;
    LocalInventory* inventory = p.localInventory;
    if (!inventory) return;
    const InventoryEntry taken = inventory->ConsumeItem();
    if (!taken.item || taken.quantity <= 0) return;
    // Throwing one of three leaves the selection and the hand alone; throwing the last one ends
    // the selection, and the hand is emptied to match.
    if (!inventory->GetSelectedItem()) SetHandItem(nullptr);
    SceneObject* camera = p.cam.get();
    // The camera's direction lets the player throw up or down; without a camera the body's
    // direction is used.
    const Vec3 forward = camera ? camera->transform().forward() : p.transform().forward();
    // ThrowClaimed works out the launch point with the same height and compares the two, so both
    // must keep using kThrowHeight.
    p.CmdItemThrow(p.transform().position() + Vec3(0, kThrowHeight, 0), forward, int32_t(taken.item->kind),
                   WireName(*taken.item));
    if (p.env) p.env->console().RefreshInventory(*inventory);
}

void PlayerItems::DropSelectedItem() {
    NetworkPlayer& p = player_;
    LocalInventory* inventory = p.localInventory;
    if (!inventory) return;
    // Removes the entire stack, and its quantity travels in a single drop command.
    const InventoryEntry taken = inventory->RemoveSelectedItem();
    if (!taken.item) return;
    SetHandItem(nullptr);
    // In front of the player: the drop's circle starts on +z and turns towards +x.
    const Vec3 f = p.transform().forward();
    // The arguments are x and then z, so that 0 means +z: a forward of (1, 0, 0) gives 90, which
    // the server turns back into an offset along +x.
    const int yaw = int(std::lround(glm::degrees(std::atan2(f.x, f.z))));
    p.CmdDropItem(int32_t(taken.item->kind), WireName(*taken.item), taken.quantity, yaw);
    if (p.env) p.env->console().RefreshInventory(*inventory);
}

void PlayerItems::DropInventory() {
    NetworkPlayer& p = player_;
    LocalInventory* inventory = p.localInventory;
    if (!inventory) return;
    UnSelectItem();
    // A copy of the entries, so the loop does not depend on the inventory, which is emptied after
    // the commands are sent.
    const std::vector<InventoryEntry> entries = inventory->GetPlayerItems();
    const int n = int(entries.size());
    // Spreads the stacks in a circle: four land at 0, 90, 180 and 270 degrees. With an empty
    // inventory the body does not run, so there is no division by zero.
    for (int i = 0; i < n; ++i)
        if (const ItemDef* item = entries[size_t(i)].item)
            p.CmdDropItem(int32_t(item->kind), WireName(*item), entries[size_t(i)].quantity, i * (360 / n));
    inventory->RemoveAllItems();
    if (p.env) p.env->console().RefreshInventory(*inventory);
}

// ---- The server's judgement of the claims.

void PlayerItems::Refuse(const char* call, const std::string& why) {
    player_.WarnRefused("item commands", call, why);  // one limit for drops, throws and the hand
}

// A dead player's first drop of each item name passes without using the rate limit, so an
// inventory dropped at death is not cut short by it. A second stack of the same name takes from
// the limit like a living player's drop. The names are forgotten at the next drop made alive.
bool PlayerItems::MayDrop(const std::string& name) {
    NetworkPlayer& p = player_;
    if (p.health.get() > 0)
        droppedWhileDead_.clear();
    else if (droppedWhileDead_.insert(name).second)
        return true;
    return drops_.Take(p.runtime().clock().realTime());
}

void PlayerItems::SetHandItemClaimed(ItemKind itemKind, const std::string& itemObjName) {
    NetworkPlayer& p = player_;
    const ItemDef* item = itemObjName.empty() ? nullptr : FindItem(itemKind, itemObjName);
    // An empty name is a valid claim and means an empty hand. An unknown item is refused before
    // any field changes, so the earlier hand item stays.
    if (!itemObjName.empty() && !item) return Refuse("CmdSetHandItem", "an item this world does not know");
    p.currentItem = item;
    p.currentWeaponType = Weapon::GetWeaponType(item);
    p.currentItemKind = int32_t(itemKind);
    p.currentItemName = itemObjName;
    p.lastUsedItemName = itemObjName;
    p.RpcSetHandItem(int32_t(itemKind), itemObjName);
    // A server without a client of its own hears no broadcast: it shows the item itself.
    if (!p.isClient()) ShowCorrentHandItem(itemKind, itemObjName);
}

// The quantity test is written as a negation so that a value that is not a number is refused along
// with zero and negative ones.
void PlayerItems::DropClaimed(ItemKind itemKind, const std::string& itemObjName, float quantity,
                              int rotation) {
    NetworkPlayer& p = player_;
    const ItemDef* item = FindItem(itemKind, itemObjName);
    if (!item) return Refuse("CmdDropItem", "an item this world does not know");
    // The network refuses numbers that are not finite; an endless one is capped below.
    if (!(quantity > 0)) return Refuse("CmdDropItem", "a quantity that is not positive");
    // Asked only once the item and quantity have passed, because asking already spends the
    // allowance or marks the name as dropped.
    if (!MayDrop(item->name))
        return Refuse("CmdDropItem", "more than " + std::to_string(kCallsPerSecond) + " drops a second");
    // The angle is a world direction, not relative to the body: 90 lies on +x whichever way the
    // player faces, and 450 means the same.
    const Vec3 offset = math::RotationAbout(float(rotation % 360), math::Up) * Vec3(0, 0, kDropRadius);
    Pickups::Drop(item, p.transform().position() + offset, p.transform().rotation(),
                  std::min(quantity, kStackSize));
}

void PlayerItems::ThrowClaimed(const Vec3& position, const Vec3& direction, ItemKind category,
                               const std::string& objName) {
    NetworkPlayer& p = player_;
    const ItemDef* item = FindItem(category, objName);
    if (!item) return Refuse("CmdItemThrow", "an item this world does not know");
    // Voxel items need no world template of their own to be thrown.
    if (item->kind != ItemKind::Voxel && item->worldTemplate.empty())
        return Refuse("CmdItemThrow", "an item that cannot lie in the world");
    const float length = glm::length(direction);
    // Refuses a zero vector before the division below.
    if (!(length > 1e-6f)) return Refuse("CmdItemThrow", "no direction");
    // Measured from the server's own position for the player, so the claimed launch point may
    // differ from it by no more than kThrowReach.
    const Vec3 launch = p.transform().position() + Vec3(0, kThrowHeight, 0);
    if (glm::length(position - launch) > kThrowReach)
        return Refuse("CmdItemThrow", "a launch point away from the player");
    // Taken last, so throws refused for another reason do not count against the limit.
    if (!throws_.Take(p.runtime().clock().realTime()))
        return Refuse("CmdItemThrow", "more than " + std::to_string(kCallsPerSecond) + " throws a second");
    // Dividing by the length leaves only the direction: (0, 0, 5) and (0, 0, 1) fly equally fast.
    // One unit is dropped per throw.
    Pickups::Drop(item, position, math::Identity(), 1, direction / length * kThrowSpeed);
}

void PlayerItems::DrinkClaimed(const std::string& itemPotionName) {
    NetworkPlayer& p = player_;
    VoxelWorld* env = p.env;
    const ItemDef* item = env ? env->FindItem(itemPotionName) : nullptr;
    if (!item) return;
    // A potion heals the living; it does not end a death.
    if (!p.isAlive()) return Refuse("UsePotion", "the player is dead");
    // Healing stops at the maximum: with 90 of 100 health, a potion worth 25 gives 100, not 115.
    p.health = std::min(p.maxHealth, p.health.get() + item->GetPropertyInt(kPotionHealth));
}

}  // namespace gh
