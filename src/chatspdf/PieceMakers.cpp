/*
 * Lays pieces out on worker threads that sleep between rounds. Starting a round publishes a
 * pointer to the pieces and raises a round number; each worker that sees the new number takes
 * indexes from a shared atomic counter until they run out, then counts itself done, which is what
 * the wait looks for. Rounds must not overlap, so each is waited for before the next is started.
 * Lines go back to the worker that made them through a list of its own, guarded by the same mutex
 * as the round.
 */
#include "chatspdf/PieceMakers.h"

#include "chatspdf/ChatsPdfLog.h"

#include "platform/SharedFontFiles.h"

#include <QThread>

#include <algorithm>

namespace ConversationLayout {

namespace {

// Adds to `sample` one character of each script of the text of `run` that `seen` does not have
// yet, beyond the Latin letters and the characters scripts share, in regular or bold text.
void addScripts(const Run& run, std::array<std::bitset<QChar::ScriptCount>, 2>& seen,
                std::array<QString, 2>& sample) {
    const QString& text = run.text;
    int weight = -1; // found with the first letters of another script
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x0370) // Latin letters, digits, punctuation
            continue;
        char32_t c = u;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(u, text[++i].unicode());
        const QChar::Script script = QChar::script(c);
        // The enum puts unknown, inherited and common before Latin, so this also drops an unpaired
        // surrogate.
        if (script <= QChar::Script_Latin)
            continue;
        if (weight < 0)
            weight = run.format->fontWeight() >= QFont::DemiBold ? 1 : 0;
        if (seen[weight].test(script))
            continue;
        seen[weight].set(script);
        sample[weight] += QString::fromUcs4(&c, 1);
    }
}

} // namespace

PieceMakers::PieceMakers(int most, EmojiFonts& emoji, LeadRuns& leads, std::function<bool()> stopped)
    : m_most(most), m_emoji(emoji), m_leads(leads), m_stopped(std::move(stopped)) {}

PieceMakers::~PieceMakers() {
    // The mutex must be free while joining, since each worker takes it on its way out.
    end();
    for (Worker& worker : m_workers)
        worker.thread->wait();
}

void PieceMakers::end() {
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
}

void PieceMakers::shareFontFiles(const QList<Piece>& pieces) {
    for (const Piece& piece : pieces)
        for (const QList<Run>* runs : {&piece.lead, &piece.runs})
            for (const Run& run : *runs) {
                std::array<QString, 2> sample;
                addScripts(run, m_scripts, sample);
                for (const bool bold : {false, true})
                    if (!sample[bold].isEmpty())
                        SharedFontFiles::share(run.format->font().families(), bold, sample[bold]);
            }
}

void PieceMakers::start(QList<Piece>& pieces) {
    // Done before any worker is woken for these pieces, so the scripts seen need no lock.
    shareFontFiles(pieces);
    bool threads = false;
    {
        const std::lock_guard lock(m_mutex);
        const int wanted = pieces.size() < forEveryThread ? 1 : m_most;
        // Workers are only added: after a round of 64 pieces or more, a later one of 10 still
        // wakes all those there are.
        while (int(m_workers.size()) < wanted) {
            const int index = int(m_workers.size());
            m_workers.push_back(
                {std::unique_ptr<QThread>(QThread::create([this, index] { run(index); })), {}});
            m_workers.back().thread->start();
            // A thread that did start is blocked on the mutex held here and cannot have finished,
            // so not running means it failed to start.
            if (!m_workers.back().thread->isRunning()) {
                qCWarning(lcChatsPdf)
                    << "no thread to lay a conversation's messages out on:" << m_workers.size() - 1 << "of"
                    << wanted << "lay them out";
                m_workers.pop_back();
                break;
            }
        }
        m_next = 0;
        threads = !m_workers.empty();
        if (threads) {
            m_pieces = pieces.data();
            m_count = pieces.size();
            m_done = 0;
            ++m_round;
        }
    }
    if (threads) {
        m_changed.notify_all();
        return;
    }
    // None at all: made here, and freed here.
    LayoutFonts fonts(m_emoji);
    // Maker -1 has `free` leave these lines to its caller's thread.
    makeEach(pieces.data(), pieces.size(), fonts, -1);
}

void PieceMakers::wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_done == int(m_workers.size()); });
}

void PieceMakers::free(QList<Piece> placed) {
    {
        const std::lock_guard lock(m_mutex);
        for (Piece& piece : placed)
            if (piece.maker >= 0)
                m_workers[std::size_t(piece.maker)].placed.append(std::move(piece.lines));
    }
    m_changed.notify_all();
}

void PieceMakers::run(int index) {
    Worker* self = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        // The pointer stays good as workers are added, because a deque's growth at its end moves
        // no element.
        self = &m_workers[std::size_t(index)];
    }
    LayoutFonts fonts(m_emoji);
    quint64 seen = 0;
    for (;;) {
        QList<QList<Line>> placed;
        Piece* pieces = nullptr;
        qsizetype count = 0;
        bool ending = false;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_ending || m_round != seen || !self->placed.isEmpty(); });
            placed.swap(self->placed);
            // A worker created in a later round starts from 0, so it joins the current round at
            // once.
            if (m_round != seen) {
                seen = m_round;
                pieces = m_pieces;
                count = m_count;
            }
            ending = m_ending;
        }
        // Freed outside the lock, so that the others are not held up.
        placed = {};
        // A round already given is made even when ending; the next pass then returns.
        if (!pieces) {
            if (ending)
                return;
            continue;
        }
        makeEach(pieces, count, fonts, index);
        {
            const std::lock_guard lock(m_mutex);
            ++m_done;
        }
        m_changed.notify_all();
    }
}

void PieceMakers::makeEach(Piece* pieces, qsizetype count, LayoutFonts& fonts, int maker) {
    // With 3 pieces and two threads, indexes 0 to 2 are made, and 3 and 4 send the threads away.
    for (qsizetype i = m_next++; i < count; i = m_next++) {
        // Once stopped, the remaining indexes are run through unmade, so the round still completes
        // and `wait` returns.
        if (m_stopped())
            continue;
        make(pieces[i], m_leads, fonts, m_stopped);
        pieces[i].maker = maker;
    }
}

} // namespace ConversationLayout
