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
    if (size + 1 > settings_.transport.maxPacketSize) {
        LogError("message " + std::to_string(id) + " of " + std::to_string(payload.size()) +
                 " bytes is above the maximum packet size: not sent");
        return;
    }
    auto& batch = batch_[int(channel)];
    if (batch.size() > 1 && batch.size() + size > settings_.batchLimit) Flush();
    if (batch.empty()) batch.push_back(compactHeaders_ ? PacketCodec::kCompactHeaders : 0);  // the flags byte
    bytesByMessage_[std::min<size_t>(id, kFirstUserMessageId)] +=
        PacketCodec::AppendMessage(batch, id, payload);
}

void Connection::Flush() {
    for (int ch = 0; ch < kChannelCount; ++ch) {
        auto& batch = batch_[ch];
        if (batch.size() <= 1) continue;
        if (open_) {
            const size_t threshold = Channel(ch) == Channel::Unreliable
                                         ? settings_.unreliableCompressThreshold
                                         : settings_.compressThreshold;
            auto packet = PacketCodec::Encode(batch, scratch_, threshold);
            bytesSent_ += packet.size();
            ++packetsSent_;
            if (!transport_.Send(peer_, Channel(ch), packet))
                LogWarning("cannot send " + std::to_string(packet.size()) + " bytes to " + Describe());
        }
        batch.clear();
    }
}

size_t Connection::queuedBytes() const {
    size_t n = 0;
    for (const auto& b : batch_) n += b.size();
    return n;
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
    if (!(now - streamSecond_ < 1.0)) {
        streamSecond_ = now;
        streamsThisSecond_ = 0;
    }
    return ++streamsThisSecond_ <= perSecond;
}

bool Connection::MayWarn(const std::string& kind, double now) {
    auto [it, fresh] = warnedAt_.try_emplace(kind, now);
    if (fresh) return true;
    if (now - it->second < 1.0) return false;
    it->second = now;
    return true;
}

}  // namespace gh
