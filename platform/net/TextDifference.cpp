#include "platform/net/TextDifference.h"

#include <algorithm>
#include <vector>

namespace gh {

namespace {

// Bytes of `held` [heldFrom, heldTo) become those of `next` [nextFrom, nextTo).
struct Edit {
    size_t heldFrom, heldTo, nextFrom, nextTo;
};

// The lines of s, each with its line end, as offsets: line i is [starts[i], starts[i + 1]).
void LineStarts(std::string_view s, std::vector<size_t>& starts) {
    starts.clear();
    starts.push_back(0);
    for (size_t at = 0; at < s.size();) {
        const size_t end = s.find('\n', at);
        at = end == std::string_view::npos ? s.size() : end + 1;
        starts.push_back(at);
    }
}

struct Lines {
    std::string_view text;
    const std::vector<size_t>& starts;
    size_t count() const { return starts.size() - 1; }
    std::string_view operator[](size_t i) const { return text.substr(starts[i], starts[i + 1] - starts[i]); }
};

// The pairs of equal lines of a shortest edit script from a to b (in order), when that script
// takes at most `most` lines removed or added; false if it takes more.
bool SameLines(const Lines& a, const Lines& b, int most, std::vector<std::pair<int, int>>& same) {
    const int n = int(a.count()), m = int(b.count());
    const int limit = std::min(most, n + m);
    const int offset = limit + 1;
    thread_local std::vector<int> reach;
    thread_local std::vector<std::vector<int>> trace;
    reach.assign(size_t(2 * offset + 1), 0);
    if (trace.size() < size_t(limit + 1)) trace.resize(size_t(limit + 1));
    int found = -1;
    for (int d = 0; d <= limit && found < 0; ++d) {
        trace[size_t(d)] = reach;  // the furthest points after d - 1 changes
        for (int k = -d; k <= d; k += 2) {
            const bool down =
                k == -d || (k != d && reach[size_t(offset + k - 1)] < reach[size_t(offset + k + 1)]);
            int x = down ? reach[size_t(offset + k + 1)] : reach[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) ++x, ++y;
            reach[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0) return false;
    same.clear();
    int x = n, y = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int>& before = trace[size_t(d)];
        const int k = x - y;
        const bool down =
            k == -d || (k != d && before[size_t(offset + k - 1)] < before[size_t(offset + k + 1)]);
        const int fromK = down ? k + 1 : k - 1;
        const int fromX = before[size_t(offset + fromK)], fromY = fromX - fromK;
        const int startX = down ? fromX : fromX + 1;  // where the run of equal lines began
        while (x > startX) same.emplace_back(--x, --y);
        x = fromX;
        y = fromY;
    }
    while (x > 0) same.emplace_back(--x, --y);
    std::reverse(same.begin(), same.end());
    return true;
}

// The edits from held to next: equal ends taken off, then line by line.
void FindEdits(std::string_view held, std::string_view next, std::vector<Edit>& edits) {
    edits.clear();
    const size_t most = std::min(held.size(), next.size());
    size_t front = 0;
    while (front < most && held[front] == next[front]) ++front;
    size_t back = 0;
    while (back < most - front && held[held.size() - 1 - back] == next[next.size() - 1 - back]) ++back;
    if (front + back == held.size() && front + back == next.size()) return;
    const std::string_view a = held.substr(front, held.size() - front - back);
    const std::string_view b = next.substr(front, next.size() - front - back);
    thread_local std::vector<size_t> aStarts, bStarts;
    thread_local std::vector<std::pair<int, int>> same;
    LineStarts(a, aStarts);
    LineStarts(b, bStarts);
    const Lines aLines{a, aStarts}, bLines{b, bStarts};
    if (!SameLines(aLines, bLines, TextDifference::kMostLineEdits, same)) same.clear();
    same.emplace_back(int(aLines.count()), int(bLines.count()));  // the end closes the last gap
    size_t x = 0, y = 0;
    for (auto [sx, sy] : same) {
        if (size_t(sx) > x || size_t(sy) > y) {
            Edit e{front + aStarts[x], front + aStarts[size_t(sx)], front + bStarts[y],
                   front + bStarts[size_t(sy)]};
            // Within changed lines, keep what they share at their ends.
            while (e.heldFrom < e.heldTo && e.nextFrom < e.nextTo && held[e.heldFrom] == next[e.nextFrom])
                ++e.heldFrom, ++e.nextFrom;
            while (e.heldFrom < e.heldTo && e.nextFrom < e.nextTo && held[e.heldTo - 1] == next[e.nextTo - 1])
                --e.heldTo, --e.nextTo;
            edits.push_back(e);
        }
        x = size_t(sx) + 1;
        y = size_t(sy) + 1;
    }
}

}  // namespace

void TextDifference::Write(NetWriter& w, std::string_view held, std::string_view next) {
    // A text the server sends to each player (a table of them all) changes the same way on
    // every one of their objects: found once, copied for the others.
    thread_local std::string lastHeld, lastNext;
    thread_local std::vector<uint8_t> lastBytes;
    if (!lastBytes.empty() && held == lastHeld && next == lastNext) {
        w.Append(lastBytes.data(), lastBytes.size());
        return;
    }
    const size_t start = w.size();
    WriteEdits(w, held, next);
    lastHeld = held;
    lastNext = next;
    lastBytes.assign(w.data().begin() + long(start), w.data().end());
}

void TextDifference::WriteEdits(NetWriter& w, std::string_view held, std::string_view next) {
    thread_local std::vector<Edit> edits;
    FindEdits(held, next, edits);
    auto size = [](const Edit& e, size_t at) {
        return NetWriter::VarintSize(uint32_t(e.heldFrom - at)) +
               NetWriter::VarintSize(uint32_t(e.heldTo - e.heldFrom)) +
               NetWriter::VarintSize(uint32_t(e.nextTo - e.nextFrom)) + (e.nextTo - e.nextFrom);
    };
    auto total = [&] {
        size_t n = NetWriter::VarintSize(uint32_t(edits.size())), at = 0;
        for (const Edit& e : edits) {
            n += size(e, at);
            at = e.heldTo;
        }
        return n;
    };
    if (edits.empty()) edits.push_back(Edit{0, 0, 0, 0});  // unchanged
    // Many small edits between short equal lines can cost more than one over them all, and that
    // one more than the whole value.
    if (edits.size() > 1) {
        const Edit one{edits.front().heldFrom, edits.back().heldTo, edits.front().nextFrom,
                       edits.back().nextTo};
        if (total() >= 1 + size(one, 0)) edits.assign(1, one);
    }
    if (1 + NetWriter::VarintSize(uint32_t(next.size())) + next.size() <= total()) {
        WriteWhole(w, next);
        return;
    }
    w.WriteVarint(uint32_t(edits.size()));
    size_t at = 0;
    for (const Edit& e : edits) {
        w.WriteVarint(uint32_t(e.heldFrom - at));
        w.WriteVarint(uint32_t(e.heldTo - e.heldFrom));
        w.WriteVarint(uint32_t(e.nextTo - e.nextFrom));
        w.Append(next.data() + e.nextFrom, e.nextTo - e.nextFrom);
        at = e.heldTo;
    }
}

void TextDifference::WriteWhole(NetWriter& w, std::string_view value) {
    w.WriteVarint(0);
    w.WriteVarint(uint32_t(value.size()));
    w.Append(value.data(), value.size());
}

bool TextDifference::Read(NetReader& r, std::string_view held, std::string& out, std::string& error) {
    auto fail = [&](std::string why) {
        error = std::move(why);
        r.Fail();
        return false;
    };
    uint32_t count = 0;
    if (!r.ReadVarint(count)) return fail("a text change runs past its message");
    out.clear();
    if (count == 0) {
        uint32_t length = 0;
        std::span<const uint8_t> bytes;
        if (!r.ReadVarint(length) || !r.ReadSpan(length, bytes))
            return fail("a text change runs past its message");
        out.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    }
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t keep = 0, drop = 0, length = 0;
        std::span<const uint8_t> bytes;
        if (!r.ReadVarint(keep) || !r.ReadVarint(drop) || !r.ReadVarint(length) || !r.ReadSpan(length, bytes))
            return fail("a text change runs past its message");
        if (keep > held.size() - at || drop > held.size() - at - keep)
            return fail("a text change keeps " + std::to_string(keep) + " and drops " + std::to_string(drop) +
                        " bytes at " + std::to_string(at) + " of a value of " + std::to_string(held.size()));
        out.append(held.substr(at, keep));
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        at += size_t(keep) + drop;
    }
    out.append(held.substr(at));
    return true;
}

}  // namespace gh
