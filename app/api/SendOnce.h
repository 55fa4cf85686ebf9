#pragma once

#include <QBuffer>
#include <QIODevice>
#include <algorithm>

namespace tamsorel {

// A request body that can be read once from its start, never rewound. Qt's transport sends a
// request again by itself when its connection closes before any answer, and to do so it
// rewinds the body. For a POST that is one arrival more than the request layer decided (the
// service may well have read the first one), so the rewind is refused: the transport then
// fails the attempt instead, and the request layer's own retry rule applies.
class SendOnce final : public QIODevice {
    Q_OBJECT
public:
    // Takes `source` as a child; it must be open for reading and not sequential.
    explicit SendOnce(QIODevice* source, QObject* parent = nullptr)
        : QIODevice(parent)
        , source(source) {
        source->setParent(this);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    static SendOnce* ofBytes(const QByteArray& bytes, QObject* parent = nullptr) {
        auto* buffer = new QBuffer();
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        return new SendOnce(buffer, parent);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return source->size(); }
    bool atEnd() const override { return source->atEnd(); }

    bool seek(qint64 position) override {
        if (position < furthest)
            return false;
        if (!source->seek(position))
            return false;
        return QIODevice::seek(position);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 read = source->read(data, maxSize);
        if (read > 0)
            furthest = std::max(furthest, source->pos());
        return read;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice* source;
    // The end of what has been read: the body went out up to here at least once.
    qint64 furthest = 0;
};

} // namespace tamsorel
