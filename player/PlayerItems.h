#pragma once
// What one player holds and carries: the hand item that follows the inventory selection and is
// shown on every copy, items the pickups deliver, items dropped or thrown into the world as
// pickups, potions, and the whole inventory falling to the ground at death. The inventory lives on
// the owner's client only; the server judges every claim a client makes about it.
#include <set>
#include <string>

#include "combat/WeaponType.h"
#include "platform/engine/Math.h"
#include "platform/engine/TokenBucket.h"
#include "platform/voxel/ItemDef.h"

namespace gh {

class NetworkPlayer;

class PlayerItems {
public:
    // The most one inventory entry holds: the start-up stock of every item.
    static constexpr float kStackSize = 999999;
    static constexpr int kCallsPerSecond = 10;
    static constexpr float kDropRadius = 2;
    static constexpr float kThrowSpeed = 15;
    static constexpr float kThrowHeight = 0.5f;
    // How far a claimed launch point may lie from the server copy: the owner's 0.5 above its feet,
    // and the server copy trailing a running or flying owner by the network's delay.
    static constexpr float kThrowReach = 3;

    explicit PlayerItems(NetworkPlayer& player) : player_(player) {}

    // The name an item travels under: a voxel's type name, any other item's own name.
    static std::string WireName(const ItemDef& item);

    // ---- Owner copy.
    // The hand follows the selection; none for an empty hand. Only an item is told to the server,
    // so the other peers keep the last hand object after an unselect.
    void SetHandItem(const ItemDef* item);
    void UnSelectItem();
    // Throws one unit of the selected item from the camera along its view.
    void ThrowCurrentItem();
    // Drops the selected entry, its whole quantity, in front of the player.
    void DropSelectedItem();
    // At death: every entry falls around the player with its full quantity.
    void DropInventory();
    // The server's delivery: `amount` units into the inventory, with the pickup sound and message.
    void AddToInventory(int amount, ItemKind category, const std::string& objName);

    // ---- Every copy.
    // A copy other than the owner's shows what the server says the player holds.
    void ShowCorrentHandItem(ItemKind itemKind, const std::string& itemObjName);
    void ShowHandObject();
    void UpdateHandVoxelTextures(const std::string& voxelTypeName);

    // ---- Server: a client's claims, each checked against what the server knows.
    void SetHandItemClaimed(ItemKind itemKind, const std::string& itemObjName);
    void DropClaimed(ItemKind itemKind, const std::string& itemObjName, float quantity, int rotation);
    void ThrowClaimed(const Vec3& position, const Vec3& direction, ItemKind category,
                      const std::string& objName);
    void DrinkClaimed(const std::string& itemPotionName);

private:
    const ItemDef* FindItem(ItemKind kind, const std::string& name) const;
    void HideHandObject();
    void SetSpine(WeaponType type);
    void SetWeaponPose(WeaponType type);
    // Logs why a claim was refused, at most once a second for this player.
    void Refuse(const char* call, const std::string& why);
    // Whether a drop may pass the rate: beyond it, a dead player's drops of distinct items (the
    // inventory falling at death) still pass.
    bool MayDrop(const std::string& name);

    NetworkPlayer& player_;
    TokenBucket drops_{kCallsPerSecond, kCallsPerSecond};
    TokenBucket throws_{kCallsPerSecond, kCallsPerSecond};
    std::set<std::string> droppedWhileDead_;
};

}  // namespace gh
