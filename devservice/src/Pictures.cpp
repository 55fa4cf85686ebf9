#include "Pictures.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace devsvc::pictures {

namespace {

struct Flag {
    const char* code;
    bool vertical;
    std::vector<QRgb> stripes; // equal widths
};

const std::vector<Flag>& flags() {
    static const std::vector<Flag> table = {
        {"de", false, {0xff000000, 0xffdd0000, 0xffffce00}},
        {"at", false, {0xffed2939, 0xffffffff, 0xffed2939}},
        {"nl", false, {0xffae1c28, 0xffffffff, 0xff21468b}},
        {"pl", false, {0xffffffff, 0xffdc143c}},
        {"ua", false, {0xff0057b7, 0xffffd700}},
        {"es", false, {0xffaa151b, 0xfff1bf00, 0xfff1bf00, 0xffaa151b}},
        {"hu", false, {0xffcd2a3e, 0xffffffff, 0xff436f4d}},
        {"ee", false, {0xff0072ce, 0xff000000, 0xffffffff}},
        {"fr", true, {0xff002395, 0xffffffff, 0xffed2939}},
        {"it", true, {0xff009246, 0xffffffff, 0xffce2b37}},
        {"ie", true, {0xff169b62, 0xffffffff, 0xffff883e}},
        {"be", true, {0xff000000, 0xfffae042, 0xffed2939}},
        {"ro", true, {0xff002b7f, 0xfffcd116, 0xffce1126}},
        {"us", false, {0xffb22234, 0xffffffff, 0xffb22234, 0xffffffff, 0xffb22234, 0xffffffff, 0xffb22234}},
        {"gb", false, {0xff012169, 0xffffffff, 0xffc8102e, 0xffffffff, 0xff012169}},
        {"br", false, {0xff009c3b, 0xffffdf00, 0xff009c3b}},
        {"jp", false, {0xffffffff}},
        {"ca", true, {0xffd80621, 0xffffffff, 0xffffffff, 0xffd80621}},
    };
    return table;
}

const Flag* findFlag(std::string_view code) {
    std::string lower(code);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& flag : flags()) {
        if (lower == flag.code)
            return &flag;
    }
    return nullptr;
}

QByteArray encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool startsWith(const std::string& bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::string lowerExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= name.size())
        return {};
    std::string ext(name.substr(dot + 1));
    if (ext.size() > 10)
        return {};
    for (auto& c : ext) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

struct KnownType {
    const char* extension;
    const char* mime;
};

// Types recognised by name only. Pictures are left out on purpose: a file only counts as a
// picture when its content decodes as one.
constexpr std::array kTypesByName = {
    KnownType{"pdf", "application/pdf"},
    KnownType{"txt", "text/plain"},
    KnownType{"csv", "text/csv"},
    KnownType{"json", "application/json"},
    KnownType{"zip", "application/zip"},
    KnownType{"doc", "application/msword"},
    KnownType{"mp3", "audio/mpeg"},
    KnownType{"mp4", "video/mp4"},
    KnownType{"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    KnownType{"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
};

} // namespace

bool hasFlag(std::string_view countryCode) {
    return findFlag(countryCode) != nullptr;
}

QByteArray flagPng(std::string_view countryCode) {
    const Flag* flag = findFlag(countryCode);
    if (!flag)
        return {};
    constexpr int width = 60;
    constexpr int height = 40;
    QImage image(width, height, QImage::Format_RGB32);
    const int count = static_cast<int>(flag->stripes.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int index = flag->vertical ? x * count / width : y * count / height;
            image.setPixel(x, y, flag->stripes[static_cast<std::size_t>(index)]);
        }
    }
    if (std::string_view(flag->code) == "jp") {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xbc, 0x00, 0x2d));
        painter.drawEllipse(QPointF(width / 2.0, height / 2.0), 12, 12);
    }
    return encodePng(image);
}

QByteArray demoPicturePng(int variant, int width, int height) {
    static const std::array<std::array<QRgb, 3>, 4> palettes = {{
        {0xff0ea5e9, 0xff6366f1, 0xfffde68a},
        {0xff10b981, 0xff065f46, 0xfffef3c7},
        {0xffff6a3d, 0xfff59e0b, 0xffffffff},
        {0xffef4444, 0xff7c3aed, 0xffe0f2fe},
    }};
    const auto& colours = palettes[static_cast<std::size_t>(variant) % palettes.size()];
    QImage image(width, height, QImage::Format_RGB32);
    const QColor top(colours[0]);
    const QColor bottom(colours[1]);
    for (int y = 0; y < height; ++y) {
        const double t = height > 1 ? static_cast<double>(y) / (height - 1) : 0.0;
        const QColor row =
            QColor::fromRgbF(static_cast<float>(top.redF() + (bottom.redF() - top.redF()) * t),
                             static_cast<float>(top.greenF() + (bottom.greenF() - top.greenF()) * t),
                             static_cast<float>(top.blueF() + (bottom.blueF() - top.blueF()) * t));
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, row.rgb());
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(colours[2]));
    const int size = std::min(width, height);
    painter.drawEllipse(QPointF(width * (0.3 + 0.1 * (variant % 3)), height * 0.35), size * 0.18,
                        size * 0.18);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawRect(QRectF(0, height * 0.7, width, height * 0.3));
    painter.end();
    return encodePng(image);
}

bool isPicture(const std::string& bytes) {
    QImage image;
    return image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
}

std::string detectMime(const std::string& bytes, std::string_view clientName) {
    std::string picture;
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n"))
        picture = "image/png";
    else if (startsWith(bytes, "\xff\xd8\xff"))
        picture = "image/jpeg";
    else if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a"))
        picture = "image/gif";
    else if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.compare(8, 4, "WEBP") == 0)
        picture = "image/webp";
    if (!picture.empty() && isPicture(bytes))
        return picture;

    const std::string ext = lowerExtension(clientName);
    for (const auto& type : kTypesByName) {
        if (ext == type.extension)
            return type.mime;
    }
    return "application/octet-stream";
}

std::string storedExtension(const std::string& mime) {
    if (mime == "image/png")
        return "png";
    if (mime == "image/jpeg")
        return "jpg";
    if (mime == "image/gif")
        return "gif";
    if (mime == "image/webp")
        return "webp";
    for (const auto& type : kTypesByName) {
        if (mime == type.mime)
            return type.extension;
    }
    // The client's own extension is never used for the stored name: unknown files are "bin".
    return "bin";
}

} // namespace devsvc::pictures
