#pragma once
// The settings of each creature template as data: which species it is, the numbers its
// template gives the creature and its hit zones. Read from "creatures.json" in the content folder.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/CharacterContent.h"

namespace gh {

struct CreatureSettings {
    std::string templateName;
    std::string species;  // the creature class, e.g. "NetworkPig"
    std::string spawner;  // the world's spawner that brings it, e.g. "wildLifeSpawner"; empty: none
    std::vector<std::string> spawnBiomes;  // where it may come; empty: its hunt biome, else anywhere
    float updateInterval = 1;
    int maxHealth = 100;
    int scoreByKill = 100;
    int scoreByHit = 10;
    std::string screenName = "Mob";
    float maxEngageDistance = 50;
    float maxEngageMeleeDistance = 10;
    bool usesNavMesh = false;
    std::string userTag;
    std::string huntBiome;  // biome name; empty: none
    std::string meat;       // the item left where it died; empty: none
    std::string loot;       // the loot table rolled at its death; empty: none
    // Settings of some species only; absent ones keep the species' own defaults.
    std::optional<int> damage;
    std::optional<float> attackDelay;
    std::optional<float> playerDistanceSensitivity;
    std::optional<float> speed;
    std::optional<float> steerSpeed;
    std::optional<float> maxAltitude;
    std::optional<float> flySpeed;
    std::optional<float> ascendSpeed;
    std::optional<float> flyRadius;
    std::vector<HitZoneSettings> hitZones;
    // Armed humanoids: the item names of their weapons, and their blows without one.
    std::vector<std::string> meleeWeapons;
    std::string rangedWeapon;  // empty: the world's "Bow"
    std::optional<int> meleeBluntDamage;
    std::optional<float> meleeAttackDelay;
};

class CreatureContent {
public:
    static constexpr const char* kFileName = "creatures.json";

    // Null with `error` naming the file and the entry when the file cannot be read.
    static std::shared_ptr<CreatureContent> Load(const std::string& folder, std::string& error);
    // The content folder's creatures, read once per process; null (logged) when unreadable.
    static std::shared_ptr<CreatureContent> ForFolder(const std::string& folder);

    const std::vector<CreatureSettings>& creatures() const { return creatures_; }

private:
    std::vector<CreatureSettings> creatures_;
};

}  // namespace gh
