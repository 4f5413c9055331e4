#pragma once
// A rate limit: up to `burst` at once, refilled at `perSecond`. Time is whatever clock the owner
// passes in, so tests can step it.
namespace gh {

class TokenBucket {
public:
    TokenBucket(double perSecond = 1, double burst = 1);

    // Takes one token if there is one.
    bool Take(double now);
    // Puts one back (up to the burst), for a cost that turned out not to count.
    void Refund();
    // Whether the bucket has refilled completely by `now`: its owner may forget it.
    bool Full(double now) const;

private:
    void Refill(double now);

    double perSecond_;
    double burst_;
    double tokens_;
    double at_ = -1;  // time of the last refill; -1 before the first use
};

}  // namespace gh
