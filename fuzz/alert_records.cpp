// The alert records as they are stored and read back: what is written from any records (ids
// and watermarks anywhere in the 64-bit range, any time text) is read back as the same records
// in the same order, and a stored text of any bytes is read without a fault, written again and
// read back the same.
#include "FuzzInput.h"
#include "alerts/AlertEngine.h"
#include "alerts/AlertRecordFile.h"

#include <QSet>

using namespace tamsorel;

namespace {

using Records = QList<std::pair<qint64, ConvTone>>;

// The records an engine holds after loading `stored`, in their stored order.
Records heldBy(const AlertEngine& engine, const Records& stored) {
    Records held;
    QSet<qint64> seen;
    for (const auto& [id, tone] : stored) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        const std::optional<ConvTone> record = engine.record(id);
        FUZZ_CHECK(record.has_value());
        held.append({id, *record});
    }
    return held;
}

// Written by the engine and read back: the same records.
void roundTrip(const Records& stored) {
    AlertEngine engine;
    engine.loadRecords(stored);
    const Records held = heldBy(engine, stored);
    const QByteArray written = engine.recordsJson();
    const Records read = AlertRecordFile::parse(written);
    FUZZ_CHECK(read == held);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    if (in.flag()) {
        // A stored text of any bytes.
        roundTrip(AlertRecordFile::parse(in.rest()));
        return 0;
    }
    Records stored;
    const int count = in.below(8);
    for (int i = 0; i < count; ++i) {
        ConvTone tone;
        const qint64 id = in.integer();
        tone.count = in.integer();
        tone.lastVisitorMsgId = in.integer();
        tone.lastAt = in.text(in.flag() ? 80 : 24);
        tone.newPlayed = in.flag();
        tone.incomingPlayed = in.flag();
        stored.append({id, tone});
    }
    roundTrip(stored);
    return 0;
}
