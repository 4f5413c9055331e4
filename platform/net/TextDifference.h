#pragma once
// A replicated text's change on the wire, as what differs from the value the client holds: a
// list of edits, each keeping the next bytes of the held value, dropping the ones after them and
// putting the given bytes in their place; what the edits leave of the held value is kept. Written
// as varint edits, then for each varint keep, varint drop, varint length and the bytes; or, as
// varint 0, length and bytes, the whole value, which is how a client that may hold another value
// is sent one (and any change that would take more bytes).
//
// Edits are found line by line, so a table that changed in a few rows far apart (a score here,
// a colour there) goes as those rows, not as everything between them.
#include <string>
#include <string_view>

#include "platform/net/NetReader.h"
#include "platform/net/NetWriter.h"

namespace gh {

class TextDifference {
public:
    // Changes of more lines than this go as one edit over them all.
    static constexpr int kMostLineEdits = 32;

    static void Write(NetWriter& w, std::string_view held, std::string_view next);
    static void WriteWhole(NetWriter& w, std::string_view value);
    // Builds the new value from `held` into `out`. A difference that keeps or drops more than
    // `held` has or whose bytes run past the message fails with `error` set and the reader failed.
    static bool Read(NetReader& r, std::string_view held, std::string& out, std::string& error);

private:
    static void WriteEdits(NetWriter& w, std::string_view held, std::string_view next);
};

}  // namespace gh
