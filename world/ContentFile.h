#pragma once
// The game's own data files of the content folder: each an object with one list of entries,
// read once per process and folder, so every world of the process shares the result.
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/Math.h"

namespace gh {

// The list `key` of the file at path; false with `error` naming the file when it cannot be read.
inline bool ReadContentList(const std::string& path, const std::string& key, nlohmann::json& list,
                            std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be opened";
        return false;
    }
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains(key) || !doc[key].is_array()) {
        error = path + ": expected an object with a list \"" + key + "\"";
        return false;
    }
    list = std::move(doc[key]);
    return true;
}

// Three numbers [x, y, z]; false when v is anything else.
inline bool ReadContentVec3(const nlohmann::json& v, Vec3& out) {
    if (!v.is_array() || v.size() != 3) return false;
    for (size_t i = 0; i < 3; ++i)
        if (!v[i].is_number()) return false;
    out = Vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
    return true;
}

// Logged once when unreadable. T::Load(folder, error) returns null with `error` set when the file is
// unreadable.
template <class T>
std::shared_ptr<T> LoadOncePerFolder(const std::string& folder, const std::string& what) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<T>> loaded;
    std::lock_guard lock(mutex);
    auto it = loaded.find(folder);
    if (it != loaded.end()) return it->second;
    std::string error;
    std::shared_ptr<T> content = T::Load(folder, error);
    if (!content) LogError(what + " cannot be read: " + error);
    loaded[folder] = content;
    return content;
}

}  // namespace gh
