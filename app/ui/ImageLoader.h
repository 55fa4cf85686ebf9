#pragma once

#include "ui/DecodePicture.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class QThreadPool;

namespace tamsorel {

// The one loader of pictures (flags, avatars, photos in messages, the picture viewer). A picture
// is downloaded once: the downloaded bytes stay in files under the cache folder (named by a hash
// of the address, kept from one run to the next, the least recently used removed past a total
// size), decoded pictures in memory at the size they are drawn at, and an address that failed
// is remembered so that a redraw every 900 ms neither downloads nor retries it.
//
// Views ask for a picture while they paint. Asking never reads a file nor decodes: the first ask
// starts the work on a small pool of worker threads and answers Loading; `settled` reports when
// the picture (at some size) is ready or has failed, and the view asks again.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    enum class State { Loading, Ready, Failed };

    // One download may take this long in all before it counts as failed.
    static constexpr std::chrono::milliseconds kDownloadLimit{30'000};
    // A larger download counts as failed: a 48-megapixel phone photo is about 25 MB.
    static constexpr qint64 kDownloadByteLimit = 40LL * 1024 * 1024;
    // Decoded pictures kept in memory, in kilobytes of their drawn sizes: a bubble's photo at
    // scale 2 costs about 700, a photo filling a 4K screen about 33,000. A picture larger than
    // the whole budget is still handed out; it is kept outside the budget until another such
    // picture takes its place.
    static constexpr int kMemoryBudgetKb = 64 * 1024;
    // Downloaded files kept on disk, in all.
    static constexpr qint64 kDiskBudgetBytes = 200LL * 1024 * 1024;
    // Decoding runs on this many threads: enough to keep the window responsive while a
    // conversation of photos opens, few enough to leave the machine to the agent.
    static constexpr int kWorkers = 2;

    static ImageLoader& instance();

    // The picture at `url` at `size` when it is ready (into `image`); otherwise starts what is
    // missing (a decode from the disk cache or a download) and says whether it is still loading
    // or has failed.
    State request(const QString& url, QImage* image = nullptr, DrawnSize size = {});
    // The same for a picture in memory (a file being sent), under a name of the caller's that
    // stands for these bytes; `settled` reports that name.
    State requestBytes(const QString& key, const QByteArray& bytes, QImage* image, DrawnSize size);
    // The picture when it is in memory at that size, without starting anything.
    bool peek(const QString& url, QImage* image, DrawnSize size) const;

    // The threads pictures are decoded on; other picture work (thumbnails) runs there too.
    QThreadPool& workers() { return *pool; }

    // How many downloads went out to the network since start; for tests.
    int networkRequestCount() const { return requestsSent; }
    // Forgets the pictures in memory and the failed addresses (the disk cache stays); for tests.
    void forgetForTests();
    void setDiskBudgetForTests(qint64 bytes);
    QString diskFolderForTests() const { return diskFolder; }

signals:
    // A picture at `url` (or under a key of `requestBytes`) is ready at some size or failed.
    void settled(const QString& url);

private:
    struct Job;
    struct Outcome;

    ImageLoader();
    QString keyOf(const QString& url, DrawnSize size) const;
    bool lookUp(const QString& key, QImage* image) const;
    void run(Job job);
    void finished(const Outcome& outcome);
    void startDownload(const QString& url, const QList<DrawnSize>& sizes);
    void downloaded(QNetworkReply* reply, const QString& url);
    void remember(const QString& key, const QImage& picture);
    QString diskPath(const QString& url) const;

    QNetworkAccessManager* network = nullptr;
    QThreadPool* pool = nullptr;
    QString diskFolder;
    qint64 diskBudget = kDiskBudgetBytes;
    QCache<QString, QImage> memory;
    QString oversizedKey;
    QImage oversized;
    QSet<QString> failed;
    // Decodes running, by cache key.
    QSet<QString> decoding;
    // Downloads running, by address, with the sizes asked for meanwhile.
    QHash<QString, QNetworkReply*> running;
    QHash<QString, QList<DrawnSize>> waiting;
    // Downloaded bytes until their file is written.
    QHash<QString, QByteArray> fresh;
    int requestsSent = 0;
};

} // namespace tamsorel
