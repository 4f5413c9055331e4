#include "platform/net/TextDifference.h"

#include <algorithm>

namespace gh {

void TextDifference::Write(NetWriter& w, std::string_view held, std::string_view next) {
    const size_t most = std::min(held.size(), next.size());
    size_t front = 0;
    while (front < most && held[front] == next[front]) ++front;
    size_t back = 0;
    while (back < most - front && held[held.size() - 1 - back] == next[next.size() - 1 - back]) ++back;
    const std::string_view middle = next.substr(front, next.size() - front - back);
    w.WriteVarint(uint32_t(front));
    w.WriteVarint(uint32_t(back));
    w.WriteVarint(uint32_t(middle.size()));
    w.Append(middle.data(), middle.size());
}

bool TextDifference::Read(NetReader& r, std::string_view held, std::string& out, std::string& error) {
    uint32_t front = 0, back = 0, length = 0;
    std::span<const uint8_t> middle;
    if (!r.ReadVarint(front) || !r.ReadVarint(back) || !r.ReadVarint(length) || !r.ReadSpan(length, middle)) {
        error = "a text change runs past its message";
        r.Fail();
        return false;
    }
    if (front > held.size() || back > held.size() - front) {
        error = "a text change keeps " + std::to_string(front) + " + " + std::to_string(back) +
                " bytes of a value of " + std::to_string(held.size());
        r.Fail();
        return false;
    }
    out.clear();
    out.reserve(size_t(front) + middle.size() + back);
    out.append(held.substr(0, front));
    out.append(reinterpret_cast<const char*>(middle.data()), middle.size());
    out.append(held.substr(held.size() - back));
    return true;
}

}  // namespace gh
