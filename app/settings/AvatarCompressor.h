#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tamsorel {

// A picture ready for upload, and the temporary files the call that made it wrote (the source
// copy and every attempt), which the caller removes once the upload is over. A picture that
// was small enough already is the agent's own file and is not among them.
struct CompressedAvatar {
    QString path;
    QStringList temporaryFiles;

    // Removes `temporaryFiles`, and nothing else.
    void removeTemporaryFiles() const;
};

// Brings a profile picture under the service's size limit before it is uploaded. A picture
// within the limit goes as it is, whatever its format; a larger one is re-encoded as JPEG in a
// fixed sequence of attempts that lowers the quality first and then the size, and the first
// attempt within the limit is used. Orientation comes from the picture's metadata, and no
// metadata is kept.
class AvatarCompressor {
public:
    static constexpr qint64 kLimit = 512'000;
    static constexpr int kAttempts = 10;
    // A picture whose decoded form would need more memory than this is refused.
    static constexpr int kDecodeLimitMb = 256;

    struct Attempt {
        // The square box the picture is scaled down to cover.
        int box = 0;
        int quality = 0;
        bool operator==(const Attempt&) const = default;
    };

    // The ten attempts in their order.
    static QList<Attempt> attempts();

    // `bytes` is the picked file's content (used when there is no path); `path` the picked
    // file. Runs off the UI thread. Raises "Could not compress image under 500 KB." when no
    // attempt fits, also for a file that is not a picture or is too large to decode; a source
    // copy that cannot be written raises the file error.
    static QCoro::Task<CompressedAvatar> compressToLimit(QByteArray bytes, std::optional<QString> path);

    // The same work on the calling thread.
    static CompressedAvatar compressNow(const QByteArray& bytes, const std::optional<QString>& path);
};

} // namespace tamsorel
