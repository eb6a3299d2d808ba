#pragma once
// The memory that decoding pictures may hold at once, shared by every thread of the program: a
// decode reserves what it will hold at its peak before it starts and gives it back when it ends,
// so that pictures decoded side by side (a duplicate scan, a print layout, the thumbnails of a
// grid) wait for room rather than add up.
//
// Requests are served in the order they come. One larger than the whole budget waits until
// nothing else is held and then runs alone. A thread that already holds a reservation is never
// made to wait for another (a nested decode cannot wait for room that only its own caller would
// give back). A waiting request looks at its stop flag every few milliseconds and gives up once
// it is set; a thread of Qt's global pool gives its place in the pool up while it waits.

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

class DecodeBudget {
public:
    explicit DecodeBudget(qint64 capacity);
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // The one budget that every picture decoded by the program goes through, of
    // `programCapacity` bytes: a 100-megapixel panorama's decoded planes, or a dozen camera
    // photos decoded for thumbnails at once. A picture that takes more (a 48-megapixel photo of
    // 10 bits a sample, or with an alpha plane) is decoded alone.
    static constexpr qint64 programCapacity = qint64(320) << 20;
    static DecodeBudget& program();

    // A budget that program() gives in place of the program's own while it lives, so that a test
    // can try pictures larger than the whole budget with small ones. One at a time.
    class StandIn {
    public:
        explicit StandIn(qint64 capacity);
        StandIn(const StandIn&) = delete;
        StandIn& operator=(const StandIn&) = delete;
        ~StandIn();
        DecodeBudget& budget() { return *m_budget; }

    private:
        std::unique_ptr<DecodeBudget> m_budget;
    };

    // Bytes held from the budget until it goes.
    class [[nodiscard]] Reservation {
    public:
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&&) = delete;
        ~Reservation();
        qint64 bytes() const { return m_bytes; }

    private:
        friend class DecodeBudget;
        Reservation(DecodeBudget* budget, qint64 bytes) : m_budget(budget), m_bytes(bytes) {}
        DecodeBudget* m_budget;
        qint64 m_bytes;
    };

    // Waits until `bytes` fit beside what is held, then holds them. No value when `stop` was set
    // first.
    std::optional<Reservation> reserve(qint64 bytes, const std::atomic_bool* stop = nullptr);
    // Holds `bytes` only if they fit beside what is held now and no request waits: never waits.
    std::optional<Reservation> reserveIfRoom(qint64 bytes);

    qint64 capacity() const { return m_capacity; }
    qint64 held() const;
    // The most that was held at once since the last reset, and how many requests had to wait.
    qint64 highWater() const;
    int waits() const;
    // Requests waiting now.
    int waiting() const;
    void resetStatistics();

private:
    void release(qint64 bytes);

    const qint64 m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_held = 0;
    qint64 m_highWater = 0;
    int m_waits = 0;
    std::uint64_t m_nextTicket = 0;
    std::deque<std::uint64_t> m_queue; // the tickets of the waiting requests, oldest first
};
