#pragma once

// How a request that waits for a peer's answer is repeated: at every tick of a retry
// timer, a request that heard nothing since the previous tick is sent again, at most
// kMaxRetries times in a row; after that it is given up. Any answer starts the count
// afresh, so only a peer that has gone quiet ends a transfer.
//
// The side that answers counts the same ticks between the requests it hears: a peer
// that still tries asks again within two ticks, so one that stays quiet as long as a
// requester waits before giving up has given up itself, or is gone.
struct TransferRetry {
    static constexpr int kInterval = 2000; // milliseconds between ticks
    static constexpr int kMaxRetries = 3;

    enum Step { Wait, Resend, GiveUp };

    bool heard = true; // a new request gets a whole interval before it counts as quiet
    int retries = 0;

    void noteAnswer()
    {
        heard = true;
        retries = 0;
    }

    // What the tick does with this request.
    Step tick()
    {
        if (heard) {
            heard = false;
            return Wait;
        }
        if (retries >= kMaxRetries)
            return GiveUp;
        ++retries;
        return Resend;
    }
};
