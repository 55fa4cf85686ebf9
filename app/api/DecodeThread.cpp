/*
 * Runs decoding work on one worker thread, created on first use, and queues heap trimming there
 * too.
 */
#include "api/DecodeThread.h"

#include <QThreadPool>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tamsorel::decodethread {

QThreadPool& decodeThread() {
    // Never deleted, so no destructor waits for running work at exit.
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool();
        created->setMaxThreadCount(1);
        return created;
    }();
    return *pool;
}

void giveBackFreeMemory() {
#if defined(__GLIBC__)
    decodeThread().start([] { malloc_trim(0); });
#endif
}

} // namespace tamsorel::decodethread
