#pragma once
// A list of handlers raised in order. Handlers may subscribe or unsubscribe while it is raised;
// one removed during a raise is not called afterwards.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace gh {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    uint64_t Subscribe(Handler h) {
        handlers_.push_back({next_, std::move(h)});
        return next_++;
    }
    void Unsubscribe(uint64_t id) {
        for (auto& e : handlers_)
            if (e.id == id) e.fn = nullptr;
    }
    void Raise(Args... args) {
        ++depth_;
        for (size_t i = 0; i < handlers_.size(); ++i)
            if (handlers_[i].fn) {
                auto fn = handlers_[i].fn;  // the list may grow while it runs
                fn(args...);
            }
        if (--depth_ == 0) std::erase_if(handlers_, [](const Entry& e) { return !e.fn; });
    }
    size_t count() const {
        size_t n = 0;
        for (auto& e : handlers_) n += e.fn ? 1 : 0;
        return n;
    }

private:
    struct Entry {
        uint64_t id;
        Handler fn;
    };
    std::vector<Entry> handlers_;
    uint64_t next_ = 1;
    int depth_ = 0;
};

}  // namespace gh
