#pragma once

#include "Http.h"

#include <QJsonObject>
#include <httplib.h>
#include <string>
#include <string_view>

// Entity tags on the answers that clients poll (the counters, the conversation lists and a
// conversation's messages), and conditional requests on them: an `If-None-Match` that names the
// tag of the answer the service would send is answered 304 without a body. The tag is strong,
// made from the bytes that would go out, so it changes with every write that changes them and
// stays the same across restarts while they do not. It can be turned off, to serve clients as
// a service without tags does.
namespace devsvc::entitytags {

// On unless turned off; one switch for the process.
void setEnabled(bool enabled);
bool enabled();

// The strong tag of `bytes`, a body written as JSON; the gzip form of the same body has a tag of
// its own.
std::string tagOf(std::string_view bytes, bool gzip);
// Whether the request's `If-None-Match` names `tag` (weak comparison, as the header asks for;
// `*` names any).
bool isNamed(const httplib::Request& req, const std::string& tag);

// `sendJson` with status 200, tagged, or a 304 when the client has this answer already.
void sendJson(const httplib::Request& req, httplib::Response& res, const QJsonObject& body);
// `sendJsonBody` with status 200, tagged, or a 304 when the client has this answer already.
void sendJsonBody(const httplib::Request& req, httplib::Response& res, const JsonBody& body);

} // namespace devsvc::entitytags
