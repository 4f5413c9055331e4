/*
 * Gathers outgoing messages into batches, one series for each channel, and turns each batch into
 * one packet when flushed. SendRaw appends to the open batch and closes it when the next message
 * would take it past the batch limit; Flush encodes and sends the closed batches and the open one,
 * then empties them all. A change of header form has to flush first, because a batch's flags byte
 * speaks for all the messages in it. The stream and warning limits run on the time the caller
 * passes in.
 */
#include "platform/net/Connection.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/net/PacketCodec.h"

namespace gh {

Connection::Connection(int connectionId, Side& side, Transport& transport, PeerId peer, std::string address,
                       const NetSettings& settings, bool isLocal)
    : id_(connectionId),
      side_(side),
      transport_(transport),
      peer_(peer),
      address_(std::move(address)),
      settings_(settings),
      local_(isLocal),
      messageBudget_(settings.messagesPerSecond, settings.messageBurst),
      logQuota_(settings.logLinesPerSecond, settings.logLineBurst, "") {
    logQuota_.SetSource(Describe());
}

void Connection::SendRaw(uint16_t id, std::span<const uint8_t> payload, Channel channel) {
    if (!open_) return;
    size_t size = PacketCodec::kMaxCompactHeader + payload.size();
    // The extra byte is the flags byte that opens a batch; the header is counted at its longest.
    if (size + 1 > settings_.transport.maxPacketSize) {
        LogError("message " + std::to_string(id) + " of " + std::to_string(payload.size()) +
                 " bytes is above the maximum packet size: not sent");
        return;
    }
    Batches& batches = batches_[int(channel)];
    std::vector<uint8_t>* batch = &batches.Open();
    // A batch longer than its flags byte already holds a message. A message above the batch limit
    // by itself therefore goes into an empty batch instead of closing it.
    if (batch->size() > 1 && batch->size() + size > settings_.batchLimit) {
        ++batches.used;  // closed: it waits for the flush with the others
        // Open may grow the list and move its vectors, so the pointer is taken afresh.
        batch = &batches.Open();
    }
    if (batch->empty()) {
        batch->push_back(compactHeaders_ ? PacketCodec::kCompactHeaders : 0);  // the flags byte
        ++queuedBytes_;
    }
    const size_t before = batch->size();
    bytesByMessage_[std::min<size_t>(id, kFirstUserMessageId)] +=
        PacketCodec::AppendMessage(*batch, id, payload);
    queuedBytes_ += batch->size() - before;
}

std::vector<uint8_t>& Connection::Batches::Open() {
    if (used == list.size()) list.emplace_back();
    return list[used];
}

void Connection::Batches::Clear() {
    for (size_t i = 0; i <= used && i < list.size(); ++i) list[i].clear();
    used = 0;
}

void Connection::Flush() {
    for (int ch = 0; ch < kChannelCount; ++ch) {
        Batches& batches = batches_[ch];
        // The open batch counts too, hence the + 1; the minimum covers a channel where Open has
        // not yet made one.
        const size_t count = std::min(batches.used + 1, batches.list.size());
        const size_t threshold = Channel(ch) == Channel::Unreliable ? settings_.unreliableCompressThreshold
                                                                    : settings_.compressThreshold;
        for (size_t i = 0; i < count && open_; ++i) {
            const std::vector<uint8_t>& batch = batches.list[i];
            // Nothing but the flags byte, or not even that.
            if (batch.size() <= 1) continue;
            auto packet = PacketCodec::Encode(batch, scratch_, threshold);
            bytesSent_ += packet.size();
            ++packetsSent_;
            if (!transport_.Send(peer_, Channel(ch), packet))
                LogWarning("cannot send " + std::to_string(packet.size()) + " bytes to " + Describe());
        }
    }
    DropQueued();
}

void Connection::DropQueued() {
    for (Batches& b : batches_) b.Clear();
    queuedBytes_ = 0;
}

void Connection::UseCompactHeaders() {
    if (compactHeaders_) return;
    Flush();  // what waits was written in the first form
    compactHeaders_ = true;
}

void Connection::Disconnect() {
    if (open_) side_.CloseConnection(*this, "", true);
}

std::string Connection::Describe() const {
    return "connection " + std::to_string(id_) + " (" + address_ + ")";
}

bool Connection::TakeStreamShare(double now, int perSecond) {
    // Starting at -1, streamSecond_ opens a new second on a first call at time 0 or later. Refused
    // calls count as well: with perSecond 2, the third call within the second gets false.
    if (!(now - streamSecond_ < 1.0)) {
        streamSecond_ = now;
        streamsThisSecond_ = 0;
    }
    return ++streamsThisSecond_ <= perSecond;
}

bool Connection::MayWarn(const std::string& kind, double now) {
    auto [it, fresh] = warnedAt_.try_emplace(kind, now);
    if (fresh) return true;
    // A warning held back leaves the stored time alone, so a steady stream of them still logs
    // about once a second.
    if (now - it->second < 1.0) return false;
    it->second = now;
    return true;
}

}  // namespace gh
