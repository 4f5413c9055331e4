#pragma once
// Builds a player object: the networked player with its survival bars, movement, replication,
// the character's rig (model, spine, right hand, bow, camera anchor) and its hit zones.
namespace gh {

class SceneObject;
struct CharacterSettings;
struct HitZoneSettings;

class PlayerTemplate {
public:
    static constexpr int kPlayersLayer = 10;

    // Without settings the player has the class defaults and no hit zones.
    static void Build(SceneObject& o, const CharacterSettings* settings);
    // A child of parent with the zone's collider and its hit zone, in the physics layer.
    static void AddHitZone(SceneObject& parent, const HitZoneSettings& zone, int layer);
};

}  // namespace gh
