#pragma once

#include <QtGlobal>

#include <functional>

namespace archive {

// A long pass cut into pieces worked two at a time, on the calling thread and on a second
// one: work(piece, worker) runs for pieces 0 to count - 1, the even ones as worker 0 on the
// calling thread, the odd ones as worker 1 at the same time on the second thread, or on the
// calling thread after its own piece when the second thread did not get to it (a busy
// machine). Then, on the calling thread, done(piece, worker) for the two in order; false
// from it ends the pass there (and the answer is false). A worker's number is never used by
// two threads at once: each keeps what it makes apart by it, on cache lines of its own. A
// failure of either piece is thrown on the calling thread once the second has stopped.
bool InPairsOnTwoThreads(qint64 count, const std::function<void(qint64 piece, int worker)>& work,
                         const std::function<bool(qint64 piece, int worker)>& done);

} // namespace archive
