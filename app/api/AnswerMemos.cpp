/*
 * Holds the process's one instance of each answer memo, created on first use, and counts repeats
 * of the last list.
 */
#include "api/AnswerMemos.h"

#include "api/DecodeThread.h"

namespace tamsorel::memos {

DecodeMemo& decodeMemo() {
    static DecodeMemo memo;
    return memo;
}

RecordMemoHolder& recordMemo() {
    static RecordMemoHolder memo;
    return memo;
}

void listKeptStill(const QJsonObject& answer) {
    // The comparison comes first, since each keptStill() call counts a poll.
    if (recordMemo().get().answer == answer && recordMemo().keptStill())
        decodethread::giveBackFreeMemory();
}

} // namespace tamsorel::memos
