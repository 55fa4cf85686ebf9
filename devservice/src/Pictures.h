#pragma once

#include <QByteArray>
#include <string>
#include <string_view>

namespace devsvc::pictures {

// A small PNG of the country's flag, drawn as simple stripes; empty for a code without a drawing.
QByteArray flagPng(std::string_view countryCode);
bool hasFlag(std::string_view countryCode);

// A colourful PNG picture for the demo data; `variant` picks the colours and shapes.
QByteArray demoPicturePng(int variant, int width, int height);

// True when the bytes decode as a picture.
bool isPicture(const std::string& bytes);

// The media type of uploaded bytes: pictures are recognised by their content, other files by the
// extension of the name the client gave; unknown files are application/octet-stream.
std::string detectMime(const std::string& bytes, std::string_view clientName);
// The extension (without dot) of a stored file of that media type.
std::string storedExtension(const std::string& mime);

} // namespace devsvc::pictures
