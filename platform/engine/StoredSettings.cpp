/*
 * Loads the store on construction, serves reads and writes from three in-memory maps, and writes
 * them back as JSON on Save or destruction. The setters, Remove and Clear only mark the store
 * dirty, and Save writes nothing until that flag is set. Each setter erases its key from the other
 * two maps, so a key set here has one type. A file that fails to parse is moved aside, and the
 * store starts empty.
 */
#include "platform/engine/StoredSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/Log.h"

namespace gh {

namespace fs = std::filesystem;

StoredSettings::StoredSettings(std::string path) : path_(std::move(path)) {
    Load();
}

StoredSettings::~StoredSettings() {
    Save();
}

// A variable set to the empty string counts as unset, and without any of the three the folder goes
// under the current directory.
std::string StoredSettings::DataFolder() {
    fs::path dir;
    if (const char* d = std::getenv("GULLHAVEN_DATA_DIR"); d && *d) {
        dir = d;
    } else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        dir = fs::path(x) / "gullhaven";
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        dir = fs::path(h) / ".local" / "share" / "gullhaven";
    } else {
        dir = fs::current_path() / ".gullhaven";
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir.string();
}

std::string StoredSettings::DefaultPath() {
    return (fs::path(DataFolder()) / "settings.json").string();
}

void StoredSettings::Load() {
    if (path_.empty()) return;
    std::ifstream in(path_, std::ios::binary);
    // A file that cannot be opened, as on a first start, leaves the maps empty and logs nothing.
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    try {
        auto doc = nlohmann::json::parse(text.str());
        if (!doc.is_object()) throw std::runtime_error("not an object");
        // Each section is held in a named value: iterating items() of a temporary would read
        // freed memory.
        const nlohmann::json ints = doc.value("ints", nlohmann::json::object());
        const nlohmann::json floats = doc.value("floats", nlohmann::json::object());
        const nlohmann::json strings = doc.value("strings", nlohmann::json::object());
        for (auto& [k, v] : ints.items()) ints_[k] = v.get<int>();
        for (auto& [k, v] : floats.items()) floats_[k] = v.get<float>();
        for (auto& [k, v] : strings.items()) strings_[k] = v.get<std::string>();
    } catch (const std::exception& e) {
        // A bad entry may throw after earlier ones were stored, so the maps are emptied to avoid
        // keeping half a store.
        ints_.clear();
        floats_.clear();
        strings_.clear();
        std::string aside = path_ + ".corrupt-" + std::to_string(std::time(nullptr));
        std::error_code ec;
        fs::rename(path_, aside, ec);
        LogWarning("stored settings in " + path_ + " are unreadable (" + e.what() + "); moved to " + aside +
                   ", starting from defaults");
    }
}

bool StoredSettings::Save() {
    // Having nothing to write counts as success; a read-only store with changes stays dirty.
    if (!dirty_ || path_.empty() || readOnly_) return true;
    nlohmann::json doc = {{"ints", ints_}, {"floats", floats_}, {"strings", strings_}};
    std::string text = doc.dump(1);
    // A name no other save uses, in this process or another: saves never write into one file.
    static std::atomic<unsigned> saves{0};
    std::string tmp = path_ + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(saves++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        LogError("cannot write stored settings to " + tmp);
        return false;
    }
    bool ok = Step("write");
    // write may accept only part of the text, so the loop carries on from what was taken: 4096 of
    // 10000 bytes leaves 5904.
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += size_t(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the store's name on
    // an incomplete file.
    ok = ok && Step("flush") && ::fsync(fd) == 0;
    ::close(fd);
    ok = ok && Step("rename") && std::rename(tmp.c_str(), path_.c_str()) == 0;
    // dirty_ stays set on this path, so a later Save tries again.
    if (!ok) {
        std::remove(tmp.c_str());
        LogError("saving stored settings to " + path_ + " failed; the previous store is kept");
        return false;
    }
    // Make the rename itself durable.
    int dirFd = ::open(fs::path(path_).parent_path().string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new store is already in place here, so a folder that cannot be opened does not fail the
    // save.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    dirty_ = false;
    return true;
}

int StoredSettings::GetInt(const std::string& key, int def) const {
    auto it = ints_.find(key);
    return it == ints_.end() ? def : it->second;
}

float StoredSettings::GetFloat(const std::string& key, float def) const {
    auto it = floats_.find(key);
    return it == floats_.end() ? def : it->second;
}

std::string StoredSettings::GetString(const std::string& key, const std::string& def) const {
    auto it = strings_.find(key);
    return it == strings_.end() ? def : it->second;
}

// After SetInt on a key that held a float, GetFloat gives its default: values are not converted
// between types.
void StoredSettings::SetInt(const std::string& key, int value) {
    floats_.erase(key);
    strings_.erase(key);
    ints_[key] = value;
    dirty_ = true;
}

void StoredSettings::SetFloat(const std::string& key, float value) {
    ints_.erase(key);
    strings_.erase(key);
    floats_[key] = value;
    dirty_ = true;
}

void StoredSettings::SetString(const std::string& key, const std::string& value) {
    ints_.erase(key);
    floats_.erase(key);
    strings_[key] = value;
    dirty_ = true;
}

bool StoredSettings::Has(const std::string& key) const {
    return ints_.count(key) || floats_.count(key) || strings_.count(key);
}

void StoredSettings::Remove(const std::string& key) {
    // Adding the counts runs all three erases, where || would stop at the first hit; |= keeps an
    // earlier unsaved change.
    dirty_ |= ints_.erase(key) + floats_.erase(key) + strings_.erase(key) > 0;
}

void StoredSettings::Clear() {
    ints_.clear();
    floats_.clear();
    strings_.clear();
    dirty_ = true;
}

}  // namespace gh
