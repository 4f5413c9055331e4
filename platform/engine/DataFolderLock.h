#pragma once
// The data folder belongs to one process at a time: it holds a lock on a file in the folder for
// as long as it runs. A second process finds it taken and keeps its settings read-only, so two
// games never write one settings file over each other.
#include <string>

namespace gh {

class DataFolderLock {
public:
    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // False when another process (or another lock in this one) holds the folder, or the lock
    // file cannot be made.
    bool Acquire(const std::string& folder);
    bool held() const { return fd_ >= 0; }
    static constexpr const char* kFileName = "gullhaven.lock";

private:
    int fd_ = -1;
};

}  // namespace gh
