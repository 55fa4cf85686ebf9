#pragma once

#include "api/Api.h"
#include "platform/LauncherBadge.h"
#include "platform/Platform.h"
#include "shell/HomeShell.h"
#include "support/Fixtures.h"
#include "support/TestHttpServer.h"

#include <QTest>
#include <memory>

namespace tamsorel::test {

// A signed-in home shell on a scripted service whose counters, list and messages a test may
// change as it goes. The poll is stretched out of the way, so only the reloads a test causes
// run; the launcher badge is an in-memory one unless the test installed another before.
struct ScriptedShell {
    ScaledTime timing{50};
    TestHttpServer server;
    TestHttpServer::Reply stats{.body = R"({"open":3,"closed":1,"total":4})"};
    TestHttpServer::Reply list;
    TestHttpServer::Reply messages{.body = R"({"messages":[]})"};
    int logouts = 0;
    std::unique_ptr<HomeShell> shell;

    explicit ScriptedShell(QByteArray conversations, int width = 1280) {
        list.body = std::move(conversations);
        installMemoryPlatform();
        await(Api::saveToken(QStringLiteral("tok")));
        server.setHandler([this](const TestHttpServer::Request& request) {
            if (request.path == "/api/stats")
                return stats;
            if (request.method == "GET" && request.path.startsWith("/api/conversations?"))
                return list;
            if (request.method == "GET" && request.path.endsWith("/messages"))
                return messages;
            return TestHttpServer::Reply{};
        });
        Api::setBaseUrl(server.baseUrl());
        shell = std::make_unique<HomeShell>(HomeShell::Inputs{
            .onLogout = [this]() -> QCoro::Task<void> {
                ++logouts;
                co_await Api::saveToken(std::nullopt);
            },
            .user = QJsonObject{},
            .onUserChanged = {},
            .onSessionEnded = {},
        });
        shell->resize(width, 800);
        shell->show();
        QTRY_VERIFY(!shell->isRefreshing());
    }

    int requestsTo(const QByteArray& path) const {
        int count = 0;
        for (const auto& request : server.requests())
            count += request.path.startsWith(path) ? 1 : 0;
        return count;
    }
};

} // namespace tamsorel::test
