#include "ui/ImageLoader.h"

#include "platform/NoCookies.h"
#include "platform/Timing.h"
#include "ui/DecodePicture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace tamsorel {

ImageLoader& ImageLoader::instance() {
    static ImageLoader* loader = new ImageLoader();
    return *loader;
}

ImageLoader::ImageLoader()
    : network(new QNetworkAccessManager(this))
    , memory(kMemoryBudgetKb) {
    NoCookies::install(*network);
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

bool ImageLoader::remember(const QString& url, QImage picture) {
    const int costKb = std::max<int>(1, static_cast<int>(picture.sizeInBytes() / 1024));
    return memory.insert(url, new QImage(std::move(picture)), costKb);
}

ImageLoader::State ImageLoader::request(const QString& url, QImage* image) {
    if (const QImage* cached = memory.object(url)) {
        if (image)
            *image = *cached;
        return State::Ready;
    }
    if (failed.contains(url))
        return State::Failed;
    if (running.contains(url))
        return State::Loading;
    // Downloaded before, in this run or an earlier one.
    const QString path = diskPath(url);
    if (!path.isEmpty() && QFile::exists(path)) {
        QFile file(path);
        QImage picture;
        if (file.size() <= kDownloadByteLimit && file.open(QIODevice::ReadOnly))
            picture = decodePicture(file.readAll());
        file.close();
        if (!picture.isNull() && remember(url, picture)) {
            if (image)
                *image = picture;
            return State::Ready;
        }
        QFile::remove(path);
    }
    start(url);
    // The download may have failed at once (an address the network layer cannot use).
    return failed.contains(url) ? State::Failed : State::Loading;
}

void ImageLoader::start(const QString& url) {
    const QUrl address(url);
    if (!address.isValid() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        failed.insert(url);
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
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { finish(reply, url); });
}

void ImageLoader::finish(QNetworkReply* reply, const QString& url) {
    reply->deleteLater();
    running.remove(url);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage picture;
    QByteArray bytes;
    if (reply->error() == QNetworkReply::NoError && (status == 0 || status < 400)) {
        bytes = reply->readAll();
        picture = decodePicture(bytes);
    }
    // A picture larger than the whole memory budget is not kept; treating it as failed stops
    // a download at every redraw.
    if (picture.isNull() || !remember(url, std::move(picture))) {
        failed.insert(url);
    } else if (const QString path = diskPath(url); !path.isEmpty()) {
        // A disk that cannot take the file only costs a download in a later run.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            file.commit();
    }
    emit settled(url);
}

void ImageLoader::forgetForTests() {
    memory.clear();
    failed.clear();
}

} // namespace tamsorel
