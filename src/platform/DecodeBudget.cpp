#include "platform/DecodeBudget.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

// What the current thread holds of each budget (a reservation ends on the thread that took it).
thread_local std::vector<std::pair<const DecodeBudget*, qint64>> heldHere;

qint64& heldByThisThread(const DecodeBudget* budget) {
    for (auto& [owner, bytes] : heldHere)
        if (owner == budget)
            return bytes;
    return heldHere.emplace_back(budget, 0).second;
}

// How often a waiting request looks at its stop flag.
constexpr std::chrono::milliseconds stopLook(20);

} // namespace

DecodeBudget::DecodeBudget(qint64 capacity) : m_capacity(std::max<qint64>(capacity, 1)) {}

namespace {
std::atomic<DecodeBudget*> standIn = nullptr;
}

DecodeBudget& DecodeBudget::program() {
    if (DecodeBudget* budget = standIn.load(std::memory_order_acquire))
        return *budget;
    static DecodeBudget budget(programCapacity);
    return budget;
}

DecodeBudget::StandIn::StandIn(qint64 capacity) : m_budget(std::make_unique<DecodeBudget>(capacity)) {
    standIn.store(m_budget.get(), std::memory_order_release);
}

DecodeBudget::StandIn::~StandIn() {
    standIn.store(nullptr, std::memory_order_release);
}

DecodeBudget::Reservation::Reservation(Reservation&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(std::exchange(other.m_bytes, 0)) {}

DecodeBudget::Reservation::~Reservation() {
    if (m_budget)
        m_budget->release(m_bytes);
}

std::optional<DecodeBudget::Reservation> DecodeBudget::reserve(qint64 bytes, const std::atomic_bool* stop) {
    bytes = std::max<qint64>(bytes, 0);
    qint64& mine = heldByThisThread(this);
    std::unique_lock lock(m_mutex);
    const auto fits = [&] { return m_held == 0 || m_held + bytes <= m_capacity; };
    if (mine == 0 && !(m_queue.empty() && fits())) {
        const std::uint64_t ticket = m_nextTicket++;
        m_queue.push_back(ticket);
        ++m_waits;
        // Qt's image scaling and conversions spread their work over Qt's global pool and wait
        // for it: a thread of that pool that waits here gives its place up meanwhile, or the
        // decode that holds the room could wait for a pool filled with threads waiting for it.
        QThreadPool* pool = QThreadPool::globalInstance();
        const bool pooled = pool && pool->contains(QThread::currentThread());
        if (pooled) {
            lock.unlock();
            pool->releaseThread();
            lock.lock();
        }
        bool stopped = false;
        while (!(m_queue.front() == ticket && fits())) {
            if (stop && stop->load(std::memory_order_relaxed)) {
                stopped = true;
                break;
            }
            m_changed.wait_for(lock, stopLook);
        }
        m_queue.erase(std::find(m_queue.begin(), m_queue.end(), ticket));
        // The next in line may fit beside this one, or be the first now.
        m_changed.notify_all();
        if (!stopped) {
            m_held += bytes;
            m_highWater = std::max(m_highWater, m_held);
            mine += bytes;
        }
        lock.unlock();
        if (pooled)
            pool->reserveThread();
        if (stopped)
            return std::nullopt;
        return Reservation(this, bytes);
    }
    m_held += bytes;
    m_highWater = std::max(m_highWater, m_held);
    mine += bytes;
    return Reservation(this, bytes);
}

std::optional<DecodeBudget::Reservation> DecodeBudget::reserveIfRoom(qint64 bytes) {
    bytes = std::max<qint64>(bytes, 0);
    qint64& mine = heldByThisThread(this);
    const std::lock_guard lock(m_mutex);
    if (!m_queue.empty() || m_held + bytes > m_capacity)
        return std::nullopt;
    m_held += bytes;
    m_highWater = std::max(m_highWater, m_held);
    mine += bytes;
    return Reservation(this, bytes);
}

void DecodeBudget::release(qint64 bytes) {
    heldByThisThread(this) -= bytes;
    {
        const std::lock_guard lock(m_mutex);
        m_held -= bytes;
    }
    m_changed.notify_all();
}

qint64 DecodeBudget::held() const {
    const std::lock_guard lock(m_mutex);
    return m_held;
}

qint64 DecodeBudget::highWater() const {
    const std::lock_guard lock(m_mutex);
    return m_highWater;
}

int DecodeBudget::waits() const {
    const std::lock_guard lock(m_mutex);
    return m_waits;
}

int DecodeBudget::waiting() const {
    const std::lock_guard lock(m_mutex);
    return int(m_queue.size());
}

void DecodeBudget::resetStatistics() {
    const std::lock_guard lock(m_mutex);
    m_highWater = m_held;
    m_waits = 0;
}
