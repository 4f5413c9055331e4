#pragma once
// One connection: on the server, to a client; on a client, to the server. States: connected,
// then authenticated, then ready (the server sends it the world). Messages are batched per
// channel and leave at the end of the frame; a server holds a ready client's batches until the
// client's round. A batch that reaches the batch limit is closed and waits with the rest, so
// what goes to every client at once still leaves at each client's own round.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/LogQuota.h"
#include "platform/engine/TokenBucket.h"
#include "platform/net/NetMessage.h"
#include "platform/net/NetSettings.h"
#include "platform/net/Transport.h"

namespace gh {

class NetObject;

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // What closes a connection: its server or its client.
    class Side {
    public:
        virtual ~Side() = default;
        virtual void CloseConnection(Connection& conn, const std::string& reason, bool flushFirst) = 0;
    };

    Connection(int connectionId, Side& side, Transport& transport, PeerId peer, std::string address,
               const NetSettings& settings, bool isLocal);

    int connectionId() const { return id_; }
    const std::string& address() const { return address_; }
    // The host's own client, whose connection never leaves the process.
    bool isLocal() const { return local_; }
    bool isConnected() const { return open_; }
    bool isReady() const { return ready_; }
    // Cleared by an authenticator that refuses the peer; messages that need it are then refused.
    bool isAuthenticated = false;
    // Real time at which the server took the connection in.
    double connectedAt = 0;
    // The connection's player object (server side), if any.
    NetObject* netObject() const { return player_; }
    const std::set<uint32_t>& ownedObjects() const { return owned_; }
    // Nothing more is read from the connection: what it sends from now on, the rest of the
    // packet being read included, is dropped unread.
    void StopReading() { reading_ = false; }
    bool isReading() const { return reading_; }
    // A weak handle for holding a connection across frames.
    std::weak_ptr<Connection> ref() { return weak_from_this(); }

    template <NetMessage M>
    void Send(const M& msg, Channel channel = Channel::Reliable) {
        NetWriter w;
        WriteMessage(w, msg);
        SendRaw(uint16_t(M::kId), w.data(), channel);
    }
    void SendRaw(uint16_t id, std::span<const uint8_t> payload, Channel channel = Channel::Reliable);
    // Sends the batches waiting, in the order they were written.
    void Flush();
    // Bytes waiting in the batches.
    size_t queuedBytes() const { return queuedBytes_; }
    // From now on messages go with the compact headers, which the peer has shown it reads.
    void UseCompactHeaders();
    // Closes the connection; data already queued still goes out.
    void Disconnect();

    std::string Describe() const;
    // Packet bytes handed to and taken from the transport for this connection.
    uint64_t bytesSent() const { return bytesSent_; }
    uint64_t bytesReceived() const { return bytesReceived_; }
    // Packets handed to the transport for this connection.
    uint64_t packetsSent() const { return packetsSent_; }
    void CountReceived(size_t bytes) { bytesReceived_ += bytes; }
    // Message bytes queued to the peer by message id, headers included and before compression:
    // the layer's own ids by number, every game message in the last slot. What a connection's
    // traffic is made of.
    using MessageBytes = std::array<uint64_t, kFirstUserMessageId + 1>;
    const MessageBytes& bytesByMessage() const { return bytesByMessage_; }
    // Whether one more stream message from the peer fits in this second's share; a peer that
    // floods streams cannot make the server relay more than its share.
    bool TakeStreamShare(double now, int perSecond);
    // Whether a warning of this kind about the connection may be logged now: at most one a
    // second for each kind, so a peer cannot fill the log.
    bool MayWarn(const std::string& kind, double now);

private:
    friend class ServerSide;
    friend class ClientSide;

    // Forgets what waits, unsent.
    void DropQueued();

    int id_;
    Side& side_;
    Transport& transport_;
    PeerId peer_;
    std::string address_;
    const NetSettings& settings_;
    bool local_;
    bool open_ = true;
    bool ready_ = false;
    NetObject* player_ = nullptr;
    std::set<uint32_t> owned_;
    // A channel's batches waiting: the closed ones, then the one being written; vectors past
    // `used` keep their room for the next batches.
    struct Batches {
        std::vector<std::vector<uint8_t>> list;
        size_t used = 0;
        std::vector<uint8_t>& Open();
        void Clear();
    };
    Batches batches_[kChannelCount];
    size_t queuedBytes_ = 0;
    std::vector<uint8_t> scratch_;
    std::map<std::string, double> warnedAt_;
    bool reading_ = true;
    bool compactHeaders_ = false;
    // Server: full states went to it since the last changes were sent, so it may hold newer text
    // values than the others and gets its text changes whole.
    bool tookFullStates_ = false;
    // What the client may cost (server side).
    TokenBucket messageBudget_;
    int overBudgetSeconds_ = 0;
    long long lastOverBudgetSecond_ = -2;
    LogQuota logQuota_;
    uint64_t bytesSent_ = 0;
    uint64_t packetsSent_ = 0;
    uint64_t bytesReceived_ = 0;
    MessageBytes bytesByMessage_{};
    double streamSecond_ = -1;
    int streamsThisSecond_ = 0;
};

}  // namespace gh
