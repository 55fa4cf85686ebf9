#pragma once

#include "api/PickedFile.h"

#include <QPixmap>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;

namespace tamsorel {

// The file waiting to be sent, above the composer: a pale orange chip with a thumbnail of a
// picture (or a file icon), the name and a close button.
class AttachmentChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kThumbnail = 44;
    static constexpr int kNameWidth = 180;

    explicit AttachmentChip(QWidget* parent = nullptr);

    void setFile(const PickedFile& file);
    QString shownName() const;
    bool showsThumbnail() const { return !thumbnail.isNull(); }
    // How many thumbnails were started; for tests.
    int thumbnailDecodes() const { return decodesStarted; }

signals:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setThumbnail(const QImage& image);

    QLabel* icon;
    QLabel* name;
    QToolButton* close;
    QPixmap thumbnail;
    // The file shown, to tell a file handed in again from a new one.
    std::optional<PickedFile> shown;
    int decodesStarted = 0;
    QString fullName;
    // Matches a thumbnail decoded on a worker thread to the file it was made for.
    quint64 generation = 0;
};

} // namespace tamsorel
