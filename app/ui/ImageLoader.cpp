#include "ui/ImageLoader.h"

#include "platform/NoCookies.h"
#include "platform/Timing.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace tamsorel {
namespace {

// When the files pass the budget, the least recently used go until this share of it is left,
// so that the folder is not listed again at the next download.
constexpr double kDiskPruneTo = 0.8;
#ifdef Q_OS_LINUX
constexpr int kWorkerNiceness = 10;
#endif

// The disk cache's running total, shared by the workers; unknown (-1) until first listed.
struct DiskTotal {
    QMutex mutex;
    qint64 bytes = -1;
};

DiskTotal& diskTotal() {
    static DiskTotal total;
    return total;
}

// Removes the least recently used files (by modification time, which a read renews) until the
// folder holds at most `keep` bytes; returns what is left. Called with the total's lock held.
qint64 prune(const QString& folder, qint64 budget, qint64 keep) {
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Time);
    qint64 total = 0;
    for (const QFileInfo& file : files)
        total += file.size();
    if (total <= budget)
        return total;
    qint64 kept = 0;
    for (const QFileInfo& file : files) {
        if (kept + file.size() <= keep)
            kept += file.size();
        else
            QFile::remove(file.filePath());
    }
    return kept;
}

void noteWritten(const QString& folder, qint64 budget, qint64 size) {
    DiskTotal& total = diskTotal();
    QMutexLocker lock(&total.mutex);
    if (total.bytes >= 0 && total.bytes + size <= budget) {
        total.bytes += size;
        return;
    }
    total.bytes = prune(folder, budget, static_cast<qint64>(static_cast<double>(budget) * kDiskPruneTo));
}

// Decoding gives way to the window's thread: on a machine with few cores a photo being decoded
// must not take the processor from the frame being painted.
void yieldToTheWindow() {
    static thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
#ifdef Q_OS_LINUX
    // Linux keeps a niceness per thread; Qt's thread priorities do not reach it.
    setpriority(PRIO_PROCESS, 0, kWorkerNiceness);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

} // namespace

// One piece of work for a worker: the bytes (downloaded, or of a file being sent) or the file
// they are in, decoded at each of the sizes asked for.
struct ImageLoader::Job {
    QString url;
    QByteArray bytes;
    QString readPath;
    // Downloaded bytes are written here before they are decoded.
    QString writePath;
    QString folder;
    qint64 budget = 0;
    QList<DrawnSize> sizes;
    // The bytes came from the network (and were kept in `fresh` meanwhile).
    bool downloaded = false;
};

struct ImageLoader::Outcome {
    QString url;
    QList<DrawnSize> sizes;
    QList<std::pair<DrawnSize, QImage>> pictures;
    // The file was not in the disk cache or could not be used: download it.
    bool download = false;
    // The bytes are no picture at all.
    bool notAPicture = false;
    bool downloaded = false;
};

ImageLoader& ImageLoader::instance() {
    static ImageLoader* loader = new ImageLoader();
    return *loader;
}

namespace {

// A decode still running when the program ends would outlive what it uses.
void stopWorkers() {
    ImageLoader::instance().workers().clear();
    ImageLoader::instance().workers().waitForDone();
}

} // namespace

ImageLoader::ImageLoader()
    : network(new QNetworkAccessManager(this))
    , pool(new QThreadPool(this))
    , memory(kMemoryBudgetKb) {
    NoCookies::install(*network);
    pool->setMaxThreadCount(kWorkers);
    qAddPostRoutine(stopWorkers);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!base.isEmpty() && QDir().mkpath(QDir(base).filePath(QStringLiteral("pictures"))))
        diskFolder = QDir(base).filePath(QStringLiteral("pictures"));
}

QString ImageLoader::diskPath(const QString& url) const {
    if (diskFolder.isEmpty())
        return {};
    return diskFolder + u'/' +
           QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString ImageLoader::keyOf(const QString& url, DrawnSize size) const {
    // Never the address itself: a size that cannot be decoded fails that size, not the address.
    if (size.pixels.isEmpty())
        return url + QStringLiteral("#whole");
    return url + QStringLiteral("#%1x%2%3")
                     .arg(size.pixels.width())
                     .arg(size.pixels.height())
                     .arg(size.fit == DrawnSize::Fit::Cover ? u'c' : u'i');
}

bool ImageLoader::lookUp(const QString& key, QImage* image) const {
    const QImage* cached = memory.object(key);
    if (!cached && key == oversizedKey && !oversized.isNull())
        cached = &oversized;
    if (!cached)
        return false;
    if (image)
        *image = *cached;
    return true;
}

bool ImageLoader::peek(const QString& url, QImage* image, DrawnSize size) const {
    return lookUp(keyOf(url, size), image);
}

void ImageLoader::remember(const QString& key, const QImage& picture) {
    const qint64 costKb = std::max<qint64>(1, picture.sizeInBytes() / 1024);
    if (costKb <= kMemoryBudgetKb) {
        memory.insert(key, new QImage(picture), static_cast<int>(costKb));
        return;
    }
    // The cache's own limit is no reason to fail a picture: the viewer on a large screen may
    // need one this big.
    oversizedKey = key;
    oversized = picture;
}

ImageLoader::State ImageLoader::request(const QString& url, QImage* image, DrawnSize size) {
    const QString key = keyOf(url, size);
    if (lookUp(key, image))
        return State::Ready;
    if (failed.contains(url) || failed.contains(key))
        return State::Failed;
    if (decoding.contains(key))
        return State::Loading;
    if (running.contains(url)) {
        if (!waiting[url].contains(size))
            waiting[url].append(size);
        return State::Loading;
    }
    const QUrl address(url);
    if (!address.isValid() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        failed.insert(url);
        return State::Failed;
    }
    decoding.insert(key);
    Job job{.url = url, .sizes = {size}};
    if (const auto bytes = fresh.constFind(url); bytes != fresh.cend())
        job.bytes = *bytes;
    else if (!diskFolder.isEmpty())
        // Downloaded before, in this run or an earlier one, unless the worker finds no file.
        job.readPath = diskPath(url);
    if (job.bytes.isEmpty() && job.readPath.isEmpty()) {
        decoding.remove(key);
        startDownload(url, {size});
        return running.contains(url) ? State::Loading : State::Failed;
    }
    run(std::move(job));
    return State::Loading;
}

ImageLoader::State ImageLoader::requestBytes(const QString& key, const QByteArray& bytes, QImage* image,
                                             DrawnSize size) {
    const QString sizedKey = keyOf(key, size);
    if (lookUp(sizedKey, image))
        return State::Ready;
    if (failed.contains(key) || failed.contains(sizedKey))
        return State::Failed;
    if (decoding.contains(sizedKey))
        return State::Loading;
    decoding.insert(sizedKey);
    run(Job{.url = key, .bytes = bytes, .sizes = {size}});
    return State::Loading;
}

void ImageLoader::run(Job job) {
    job.folder = diskFolder;
    job.budget = diskBudget;
    // The loader lives as long as the program; its workers are stopped before it ends.
    ImageLoader* loader = this;
    pool->start([job = std::move(job), loader] {
        yieldToTheWindow();
        Outcome outcome{.url = job.url, .sizes = job.sizes, .downloaded = job.downloaded};
        QByteArray bytes = job.bytes;
        if (!job.readPath.isEmpty()) {
            QFile file(job.readPath);
            if (file.size() <= kDownloadByteLimit && file.open(QIODevice::ReadOnly)) {
                bytes = file.readAll();
                // Reading renews the file's place in the least-recently-used order.
                file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
            }
        }
        if (bytes.isEmpty()) {
            outcome.download = true;
        } else {
            QBuffer probe(&bytes);
            probe.open(QIODevice::ReadOnly);
            outcome.notAPicture = !QImageReader(&probe).canRead();
            bool anyDecoded = false;
            for (const DrawnSize& size : job.sizes) {
                QImage picture = outcome.notAPicture ? QImage() : decodePicture(bytes, size);
                anyDecoded = anyDecoded || !picture.isNull();
                outcome.pictures.append({size, std::move(picture)});
            }
            if (!job.readPath.isEmpty() && outcome.notAPicture) {
                // A file spoilt on disk is fetched again.
                QFile::remove(job.readPath);
                outcome.download = true;
                outcome.notAPicture = false;
                outcome.pictures.clear();
            } else if (!job.writePath.isEmpty() && anyDecoded) {
                // A disk that cannot take the file only costs a download in a later run.
                QSaveFile file(job.writePath);
                if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
                    noteWritten(job.folder, job.budget, bytes.size());
            }
        }
        QMetaObject::invokeMethod(
            loader, [loader, outcome = std::move(outcome)] { loader->finished(outcome); },
            Qt::QueuedConnection);
    });
}

void ImageLoader::finished(const Outcome& outcome) {
    const QString& url = outcome.url;
    // The file is written by now (or could not be): other sizes are read from it.
    if (outcome.downloaded)
        fresh.remove(url);
    if (outcome.download) {
        // Not on disk: the sizes asked for wait for the download.
        for (const DrawnSize& size : outcome.sizes)
            decoding.remove(keyOf(url, size));
        startDownload(url, outcome.sizes);
        if (!running.contains(url))
            emit settled(url);
        return;
    }
    for (const auto& [size, picture] : outcome.pictures) {
        const QString key = keyOf(url, size);
        decoding.remove(key);
        if (picture.isNull())
            failed.insert(outcome.notAPicture ? url : key);
        else
            remember(key, picture);
    }
    emit settled(url);
}

void ImageLoader::startDownload(const QString& url, const QList<DrawnSize>& sizes) {
    for (const DrawnSize& size : sizes) {
        if (!waiting[url].contains(size))
            waiting[url].append(size);
    }
    if (running.contains(url))
        return;
    const QUrl address(url);
    if (!address.isValid() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        failed.insert(url);
        waiting.remove(url);
        return;
    }
    QNetworkReply* reply = network->get(QNetworkRequest(address));
    ++requestsSent;
    running.insert(url, reply);
    // Addresses come from the service and may point anywhere: a download is cut off when it
    // grows past the size limit or runs past the time limit, however slowly its bytes trickle
    // in. A cut-off download counts as failed.
    const auto checkSize = [reply] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->bytesAvailable() > kDownloadByteLimit ||
            (declared.isValid() && declared.toLongLong() > kDownloadByteLimit))
            reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, checkSize);
    connect(reply, &QNetworkReply::readyRead, reply, checkSize);
    QTimer::singleShot(Timing::scaled(kDownloadLimit), reply, [reply] { reply->abort(); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { downloaded(reply, url); });
}

void ImageLoader::downloaded(QNetworkReply* reply, const QString& url) {
    reply->deleteLater();
    running.remove(url);
    const QList<DrawnSize> sizes = waiting.take(url);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray bytes;
    if (reply->error() == QNetworkReply::NoError && (status == 0 || status < 400))
        bytes = reply->readAll();
    if (bytes.isEmpty()) {
        failed.insert(url);
        emit settled(url);
        return;
    }
    // Kept until the file is written, for the sizes asked for meanwhile.
    fresh.insert(url, bytes);
    Job job{.url = url, .bytes = bytes, .writePath = diskPath(url), .sizes = sizes, .downloaded = true};
    if (job.sizes.isEmpty())
        job.sizes.append(DrawnSize{});
    for (const DrawnSize& size : std::as_const(job.sizes))
        decoding.insert(keyOf(url, size));
    run(std::move(job));
}

void ImageLoader::forgetForTests() {
    memory.clear();
    failed.clear();
    oversized = {};
    oversizedKey.clear();
}

void ImageLoader::setDiskBudgetForTests(qint64 bytes) {
    diskBudget = bytes;
    QMutexLocker lock(&diskTotal().mutex);
    diskTotal().bytes = -1;
}

} // namespace tamsorel
