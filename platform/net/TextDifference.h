#pragma once
// A replicated text's change on the wire, as what differs from the value the client holds: keep
// the first `front` and the last `back` bytes of the held value and put the given bytes between.
// Written as varint front, varint back, varint length and the bytes; front and back 0 carry the
// whole value, which is how a client that may hold another value is sent one.
#include <string>
#include <string_view>

#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"

namespace gh {

class TextDifference {
public:
    static void Write(NetWriter& w, std::string_view held, std::string_view next);
    // Builds the new value from `held` into `out`. A difference that keeps more than `held` has or
    // whose bytes run past the message fails with `error` set and the reader failed.
    static bool Read(NetReader& r, std::string_view held, std::string& out, std::string& error);
};

}  // namespace gh
