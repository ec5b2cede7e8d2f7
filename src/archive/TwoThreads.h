#pragma once

#include <QtGlobal>

#include <functional>

namespace archive {

// A long pass cut into pieces worked two at a time, on the calling thread and on a second
// one: work(piece, worker) runs for pieces 0 to count - 1, the even ones on the calling
// thread (worker 0), the odd ones on the second (worker 1), each pair at once. Then, on the
// calling thread, done(piece, worker) for the two in order; false from it ends the pass
// there (and the answer is false). `worker` lets each thread keep what it makes apart, on
// cache lines of its own. A failure of either piece is thrown on the calling thread once the
// second has finished its own.
bool InPairsOnTwoThreads(qint64 count, const std::function<void(qint64 piece, int worker)>& work,
                         const std::function<bool(qint64 piece, int worker)>& done);

} // namespace archive
