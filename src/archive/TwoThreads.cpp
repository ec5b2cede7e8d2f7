#include "archive/TwoThreads.h"

#include <QScopeGuard>

#include <atomic>
#include <exception>
#include <thread>

namespace archive {

namespace {

// What the second thread is offered, besides a piece's number.
constexpr qint64 kNothing = -1; // nothing offered, or taken back
constexpr qint64 kTaken = -2;   // the second thread took what was offered
constexpr qint64 kStop = -3;    // the pass is over

} // namespace

bool InPairsOnTwoThreads(qint64 count, const std::function<void(qint64 piece, int worker)>& work,
                         const std::function<bool(qint64 piece, int worker)>& done) {
    if (count <= 0) return true;
    // The odd piece of each pair is offered to the second thread while the calling thread
    // works the even one. On a busy machine the second thread may not run in time: the
    // calling thread then takes the offer back and works the piece itself, so a pass is never
    // slower than on one thread for waiting on the other. One thread for the whole pass.
    std::atomic<qint64> offered{kNothing};
    std::atomic<qint64> finished{kNothing}; // the last piece the second thread worked
    std::exception_ptr failed;
    std::jthread second([&] {
        for (;;) {
            qint64 piece = offered.load();
            if (piece == kStop) return;
            if (piece == kNothing || piece == kTaken) {
                offered.wait(piece);
                continue;
            }
            // Lost when the calling thread took the offer back meanwhile.
            if (!offered.compare_exchange_strong(piece, kTaken)) continue;
            try {
                work(piece, 1);
            } catch (...) {
                failed = std::current_exception();
            }
            finished.store(piece);
            finished.notify_one();
        }
    });
    // The piece on offer, if any: taken back, or waited for if the second thread has it.
    qint64 onOffer = kNothing;
    const auto settle = [&] {
        if (onOffer == kNothing) return false;
        qint64 expected = onOffer;
        const bool takenBack = offered.compare_exchange_strong(expected, kNothing);
        if (!takenBack)
            for (qint64 seen = finished.load(); seen != onOffer; seen = finished.load())
                finished.wait(seen);
        onOffer = kNothing;
        return takenBack;
    };
    // However the pass ends, the second thread is done with its piece before it is told to
    // stop and joined.
    const auto release = qScopeGuard([&] {
        settle();
        offered.store(kStop);
        offered.notify_one();
    });
    for (qint64 piece = 0; piece < count; piece += 2) {
        const bool pair = piece + 1 < count;
        if (pair) {
            onOffer = piece + 1;
            offered.store(onOffer);
            offered.notify_one();
        }
        work(piece, 0);
        if (settle()) {
            work(piece + 1, 1);
        } else if (pair) {
            offered.store(kNothing);
            if (failed) std::rethrow_exception(failed);
        }
        if (!done(piece, 0)) return false;
        if (pair && !done(piece + 1, 1)) return false;
    }
    return true;
}

} // namespace archive
