#pragma once
// The player's key-value store of ints, floats and strings, kept in one file. Every save writes
// a temporary file of its own, flushes it to disk and renames it over the store, so a crash (or
// another save at the same time) leaves either the old or a new store, never a half-written one.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace gh {

class StoredSettings {
public:
    // An empty path keeps the store in memory only.
    explicit StoredSettings(std::string path = "");
    ~StoredSettings();

    // The folder for the player's files: $GULLHAVEN_DATA_DIR, else $XDG_DATA_HOME/gullhaven,
    // else ~/.local/share/gullhaven. Created if missing.
    static std::string DataFolder();
    static std::string DefaultPath();

    int GetInt(const std::string& key, int def = 0) const;
    float GetFloat(const std::string& key, float def = 0) const;
    std::string GetString(const std::string& key, const std::string& def = "") const;
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    bool Has(const std::string& key) const;
    void Remove(const std::string& key);
    void Clear();

    // Writes the store if it changed since the last save. Returns false when the write failed;
    // the file on disk is then the previous store.
    bool Save();
    bool dirty() const { return dirty_; }
    // A read-only store keeps its changes in memory and never writes the file (another process
    // owns the data folder).
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool readOnly() const { return readOnly_; }
    const std::string& path() const { return path_; }

    // Test hook: called at "write", "flush" and "rename"; returning false makes that step fail.
    void SetFaultHook(std::function<bool(std::string_view step)> hook) { faultHook_ = std::move(hook); }

private:
    void Load();
    bool Step(std::string_view step) const { return !faultHook_ || faultHook_(step); }

    std::string path_;
    std::map<std::string, int> ints_;
    std::map<std::string, float> floats_;
    std::map<std::string, std::string> strings_;
    bool dirty_ = false;
    bool readOnly_ = false;
    std::function<bool(std::string_view)> faultHook_;
};

}  // namespace gh
