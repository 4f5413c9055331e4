#pragma once
// A replicated field, declared in one line in a NetComponent:
//     Replicated<float> islandRadiusParam{this, 50.0f};
//     Replicated<std::string> playerName{this, "", &NetworkPlayer::OnNameChanged};
// Fields take dirty bits 1, 2, 4, ... in declaration order across the whole class hierarchy; the
// class that declares a field is its level. Writing on the server marks the bit only when the
// value differs. The hook gets (previous, new): on clients when a received value differs, on a
// host at once when the server sets it, never re-entering itself. A text field's changes travel
// as what differs from the value last sent to (and received by) every client (TextDifference).
#include <functional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "platform/net/NetReader.h"
#include "platform/net/NetRef.h"
#include "platform/net/NetWriter.h"

namespace gh {

class NetComponent;

class ReplicatedBase {
public:
    ReplicatedBase(const ReplicatedBase&) = delete;
    ReplicatedBase& operator=(const ReplicatedBase&) = delete;
    virtual ~ReplicatedBase() = default;

    uint64_t bit() const { return index_ < 64 ? uint64_t(1) << index_ : 0; }

    virtual void WriteValue(NetWriter& w) const = 0;
    // Reads a received value; a differing one is kept and remembered for FireHook().
    virtual bool ReadValue(NetReader& r) = 0;
    // A change: the value, or for a text what differs from the last value sent (from nothing
    // when `againstSent` is false, for a client that may hold another value).
    virtual void WriteChange(NetWriter& w, bool againstSent) const = 0;
    virtual bool ReadChange(NetReader& r) = 0;
    // Server: every client that gets this field's changes now holds the value.
    virtual void MarkSent() = 0;
    virtual void FireHook() = 0;

protected:
    ReplicatedBase(NetComponent* owner, std::type_index level, bool sendsDifferences);
    void MarkDirty();
    bool HostRunsHooks() const;
    // Against what the clients were sent last, or, without it, the whole value.
    static void WriteTextChange(NetWriter& w, const std::string* sent, const std::string& value);
    // False, with a log line, for a difference that does not fit the held value.
    static bool ReadTextChange(NetReader& r, const std::string& held, std::string& out);

    NetComponent* owner_;
    int index_ = -1;
    bool inHook_ = false;
    bool changed_ = false;
};

template <class T>
class Replicated : public ReplicatedBase {
    static constexpr bool kText = std::is_same_v<T, std::string>;

public:
    using Hook = std::function<void(const T& previous, const T& next)>;

    template <class Owner>
    explicit Replicated(Owner* owner, T initial = T{})
        : ReplicatedBase(owner, typeid(Owner), kText), value_(std::move(initial)) {
        MarkSent();
    }

    template <class Owner, class H>
    explicit Replicated(Owner* owner, T initial, H hook)
        : ReplicatedBase(owner, typeid(Owner), kText),
          value_(std::move(initial)),
          hook_([owner, hook](const T& a, const T& b) { std::invoke(hook, owner, a, b); }) {
        MarkSent();
    }

    const T& get() const { return value_; }
    operator const T&() const { return value_; }  // NOLINT: reads like the value
    const T* operator->() const { return &value_; }

    Replicated& operator=(const T& v) {
        Set(v);
        return *this;
    }
    void Set(const T& v) {
        if (value_ == v) return;
        T previous = std::exchange(value_, v);
        MarkDirty();
        if (hook_ && !inHook_ && HostRunsHooks()) RunHook(previous);
    }

    void WriteValue(NetWriter& w) const override { w.Write(value_); }
    bool ReadValue(NetReader& r) override {
        T v{};
        if (!r.Read(v)) return false;
        if constexpr (kText) onWire_ = v;
        Keep(std::move(v));
        return true;
    }
    void WriteChange(NetWriter& w, bool againstSent) const override {
        if constexpr (kText)
            WriteTextChange(w, againstSent ? &onWire_ : nullptr, value_);
        else
            WriteValue(w);
    }
    bool ReadChange(NetReader& r) override {
        if constexpr (kText) {
            std::string v;
            if (!ReadTextChange(r, onWire_, v)) return false;
            onWire_ = v;
            Keep(std::move(v));
            return true;
        } else {
            return ReadValue(r);
        }
    }
    void MarkSent() override {
        if constexpr (kText) onWire_ = value_;
    }
    void FireHook() override {
        if (!changed_) return;
        changed_ = false;
        T previous = std::move(previous_);
        previous_ = T{};
        if (hook_ && !inHook_ && !(previous == value_)) RunHook(previous);
    }

private:
    struct NothingSent {};

    void Keep(T&& v) {
        if (v == value_) return;
        if (!changed_) previous_ = std::move(value_);
        value_ = std::move(v);
        changed_ = true;
    }
    void RunHook(const T& previous) {
        inHook_ = true;
        T current = value_;  // the hook may write the field again
        hook_(previous, current);
        inHook_ = false;
    }

    T value_;
    T previous_{};
    Hook hook_;
    // A text's last value on the wire, which its differences are taken from: on the server the
    // one the clients were sent, on a client the one received (not what local code wrote since).
    [[no_unique_address]] std::conditional_t<kText, std::string, NothingSent> onWire_;
};

}  // namespace gh
