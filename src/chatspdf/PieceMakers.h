#pragma once
// The threads that make a conversation PDF's pieces, started as a flow needs them and kept for all
// of it, each freeing the lines it made once they are placed. The allocator gives each thread
// memory from an arena of its own: a thread that frees another's lines takes that arena's lock for
// each of their thousands of small lists while their maker allocates in it (10,000 messages, their
// lines freed on a thread of their own: 12% more processor time, 4% more time).

#include "chatspdf/ConversationPiece.h"

#include <QList>

#include <array>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace ConversationLayout {

class PieceMakers {
public:
    // At most `most` threads.
    PieceMakers(int most, EmojiFonts& emoji, LeadRuns& leads, std::function<bool()> stopped);
    // Waits for the threads to end (see end).
    ~PieceMakers();
    PieceMakers(const PieceMakers&) = delete;
    PieceMakers& operator=(const PieceMakers&) = delete;

    // Pieces enough to be made on every thread.
    static constexpr qsizetype forEveryThread = 64;

    // Has `pieces` made, which stay where they are until `wait` returns. On one thread for fewer
    // than `forEveryThread` of them, else on up to the most: each thread makes its fonts the first
    // time it lays out a script, under the lock the threads share, which for a few dozen pieces
    // costs more than sharing them out saves (25 messages: 85 ms on four threads, 67 on one). The
    // font files of the scripts they hold are read by all the threads through one mapping of each.
    void start(QList<Piece>& pieces);

    // Waits for the pieces given last to be made.
    void wait();

    // Has the lines of each piece of `placed` freed by the thread that made them; the rest, given
    // by this thread, is freed here.
    void free(QList<Piece> placed);

    // Has each thread free what it has left to, then end, with the fonts it made, without waiting
    // for them. Nothing is given to make after.
    void end();

private:
    struct Worker {
        std::unique_ptr<QThread> thread;
        QList<QList<Line>> placed; // made by it, to free
    };

    void run(int index);

    // Has the font files of the scripts of `pieces` not seen before read through one mapping by
    // every thread: each thread's faces of a Chinese, Japanese and Korean collection of 19 MB
    // mapped it anew, and what they read of it counted once for each.
    void shareFontFiles(const QList<Piece>& pieces);

    // Makes the next piece of the `count` at `pieces` none has taken yet, until none is left, as
    // the thread `maker`.
    void makeEach(Piece* pieces, qsizetype count, LayoutFonts& fonts, int maker);

    const int m_most;
    EmojiFonts& m_emoji;
    LeadRuns& m_leads;
    const std::function<bool()> m_stopped;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Worker> m_workers; // where they are while the threads run
    Piece* m_pieces = nullptr;    // of the round being made
    qsizetype m_count = 0;
    std::atomic<qsizetype> m_next = 0;
    quint64 m_round = 0;
    int m_done = 0; // threads done with the round
    bool m_ending = false;
    std::array<std::bitset<QChar::ScriptCount>, 2> m_scripts; // seen in regular and in bold text
};

} // namespace ConversationLayout
