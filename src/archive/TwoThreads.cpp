#include "archive/TwoThreads.h"

#include <QScopeGuard>

#include <exception>
#include <semaphore>
#include <thread>

namespace archive {

bool InPairsOnTwoThreads(qint64 count, const std::function<void(qint64 piece, int worker)>& work,
                         const std::function<bool(qint64 piece, int worker)>& done) {
    if (count <= 0) return true;
    // The second thread waits for a piece, works it and says so; the calling thread works
    // the piece before it meanwhile. One thread for the whole pass: a pass of a thousand
    // pieces does not start a thousand threads.
    qint64 job = 0;
    bool stop = false;
    std::exception_ptr failed;
    std::binary_semaphore go(0), finished(0);
    std::jthread second([&] {
        for (;;) {
            go.acquire();
            if (stop) return;
            try {
                work(job, 1);
            } catch (...) {
                failed = std::current_exception();
            }
            finished.release();
        }
    });
    // However the pass ends, the second thread is let go before it is joined.
    bool busy = false;
    const auto release = qScopeGuard([&] {
        if (busy) finished.acquire();
        stop = true;
        go.release();
    });
    for (qint64 piece = 0; piece < count; piece += 2) {
        const bool pair = piece + 1 < count;
        if (pair) {
            job = piece + 1;
            busy = true;
            go.release();
        }
        work(piece, 0);
        if (busy) {
            finished.acquire();
            busy = false;
        }
        if (failed) std::rethrow_exception(failed);
        if (!done(piece, 0)) return false;
        if (pair && !done(piece + 1, 1)) return false;
    }
    return true;
}

} // namespace archive
