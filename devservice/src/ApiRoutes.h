#pragma once

#include <httplib.h>
#include <regex>
#include <string>
#include <vector>

namespace devsvc {

class Store;

// The routes of the service, remembered by pattern so that a known path asked with the wrong
// method can be answered 405 rather than 404.
class Routes {
public:
    explicit Routes(httplib::Server& server)
        : server_(server) {}

    void add(const std::string& method, const std::string& pattern, httplib::Server::Handler handler);
    // True when some route has this path under another method.
    [[nodiscard]] bool knowsPath(const std::string& path) const;

private:
    httplib::Server& server_;
    std::vector<std::regex> patterns_;
};

// The REST API, the password reset page, the flags and the stored files.
void addApiRoutes(Routes& routes, Store& store);

} // namespace devsvc
