#pragma once

#include <QJsonObject>
#include <httplib.h>
#include <string>

// A client of the service listening on `port` of the loopback address, with time limits.
httplib::Client clientFor(int port);

struct Answer {
    int status = 0; // 0: no answer at all
    QJsonObject json;
    bool isJson = false;
    std::string body;
    std::string contentType;
};

// Runs a request and decodes the answer; `Answer::status` is 0 when the request failed.
Answer toAnswer(const httplib::Result& result);
std::string toJson(const QJsonObject& object);
// Sends raw bytes on a new connection and returns everything read until the service closes it.
std::string rawExchange(int port, const std::string& request);
// Accept plus, for a non-empty token, its Authorization header.
httplib::Headers bearer(const std::string& token);
