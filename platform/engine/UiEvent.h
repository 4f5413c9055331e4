#pragma once
// A list of listeners a screen element calls when something happens to it (a click, a value).
#include <functional>
#include <utility>
#include <vector>

namespace gh {

template <class... Args>
class UiEvent {
public:
    using Listener = std::function<void(Args...)>;

    // Returns an id for Unlisten.
    int Listen(Listener fn) {
        listeners_.push_back({nextId_, std::move(fn)});
        return nextId_++;
    }
    void Unlisten(int id) {
        std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    }
    void UnlistenAll() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }

    // Listeners added or removed by a listener take effect from the next call.
    void Run(Args... args) const {
        auto copy = listeners_;
        for (auto& l : copy) l.second(args...);
    }

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

}  // namespace gh
