#pragma once

// Inside the request layer only: the thread that decodes large answers, and giving the memory
// they leave behind back to the system.

class QThreadPool;

namespace tamsorel::decodethread {

// Large answers are decoded one at a time on a thread of their own, as they come one at a time:
// the list reader's buffers, sized by the longest list, and the unpacked bodies are then kept
// for one thread only, and given back when the thread ends after a while without work.
QThreadPool& decodeThread();

// Hands the pages that the allocator keeps free back to the system, on the decode thread. The
// lists decoded while conversations kept changing leave free memory behind in the allocator's
// heaps, which it returns only from their tops; once the inbox keeps still, it goes back too.
void giveBackFreeMemory();

} // namespace tamsorel::decodethread
