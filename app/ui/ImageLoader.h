#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

namespace tamsorel {

// The one loader of pictures from network addresses (flags, avatars). A picture is downloaded
// once: decoded pictures stay in memory, the downloaded bytes in files under the cache folder
// (named by a hash of the address, kept from one run to the next), and an address that failed
// is remembered so that a redraw every 900 ms neither downloads nor retries it.
// Views ask for a picture while they paint and repaint what shows an address when `settled`
// reports it.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    enum class State { Loading, Ready, Failed };

    // One download may take this long in all before it counts as failed.
    static constexpr std::chrono::milliseconds kDownloadLimit{30'000};
    // A larger download counts as failed; pictures are decoded through `decodePicture`.
    static constexpr qint64 kDownloadByteLimit = 20 * 1024 * 1024;
    // Decoded pictures kept in memory, in kilobytes.
    static constexpr int kMemoryBudgetKb = 32 * 1024;

    static ImageLoader& instance();

    // The picture at `url` when it is ready (into `image`); otherwise starts its download if
    // none is running and says whether it is still loading or has failed.
    State request(const QString& url, QImage* image = nullptr);

    // How many downloads went out to the network since start; for tests.
    int networkRequestCount() const { return requestsSent; }
    // Forgets the pictures in memory and the failed addresses (the disk cache stays); for tests.
    void forgetForTests();

signals:
    // A picture arrived or its download failed.
    void settled(const QString& url);

private:
    ImageLoader();
    void start(const QString& url);
    void finish(QNetworkReply* reply, const QString& url);
    bool remember(const QString& url, QImage picture);
    QString diskPath(const QString& url) const;

    QNetworkAccessManager* network = nullptr;
    QString diskFolder;
    QCache<QString, QImage> memory;
    QSet<QString> failed;
    QHash<QString, QNetworkReply*> running;
    int requestsSent = 0;
};

} // namespace tamsorel
