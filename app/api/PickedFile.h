#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tamsorel {

// A file chosen in the file picker or pasted. `bytes` may be empty while only `path` is known.
struct PickedFile {
    QString name;
    qint64 size = 0;
    QByteArray bytes;
    std::optional<QString> path;
};

} // namespace tamsorel
