#include "Service.h"

#include "ApiRoutes.h"
#include "DevControl.h"
#include "EntityTags.h"
#include "Http.h"
#include "Simulator.h"
#include "Store.h"

#include <chrono>
#include <httplib.h>
#include <iostream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>

namespace devsvc {

namespace {

// Each kept-alive connection holds a worker until it goes idle. The app keeps up to six, its
// background poll and picture loads add more; a pool well above that keeps a slow upload or an
// idle connection from making the polls wait.
constexpr std::size_t kWorkerThreads = 32;
constexpr std::size_t kKeepAliveRequests = 100;

// A fault a test asked for (--dev-control only): a 500, an answer cut off after its head, or
// an answer held back before it is worked out.
httplib::Server::HandlerResponse injectFault(const FaultInjection& faults, const httplib::Request& req,
                                             httplib::Response& res) {
    switch (faults.pick(req.path)) {
    case FaultInjection::Fault::Error:
        sendError(res, 500, "Server error.");
        return httplib::Server::HandlerResponse::Handled;
    case FaultInjection::Fault::Drop:
        // A provider that gives up writes the head and then closes the connection.
        res.set_content_provider(4096, "application/json",
                                 [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return httplib::Server::HandlerResponse::Handled;
    case FaultInjection::Fault::Slow:
        std::this_thread::sleep_for(std::chrono::milliseconds(faults.slowMs()));
        break;
    case FaultInjection::Fault::None:
        break;
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

} // namespace

struct Service::Impl {
    explicit Impl(const Options& opts)
        : options(opts)
        , store(opts.dataDir)
        , requestLog(store)
        , routes(server) {}

    Options options;
    Store store;
    RequestLog requestLog;
    FaultInjection faults;
    httplib::Server server;
    Routes routes;
    std::unique_ptr<Simulator> simulator;
    bool createdDemo = false;
    int port = 0;
};

Service::Service(const Options& options)
    : impl_(std::make_unique<Impl>(options)) {
    impl_->createdDemo = impl_->store.prepareDemo(kDemoEmail, options.demoPassword);
    entitytags::setEnabled(options.entityTags);
    impl_->store.setVisitorMessageIds(!options.withoutVisitorMessageIds);

    auto& server = impl_->server;
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    // httplib's default also sets SO_REUSEPORT, which lets a second service bind the same port
    // and silently take half of the connections. A port in use must be an error instead.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_payload_max_length(kMaxBodyBytes);
    server.set_keep_alive_max_count(kKeepAliveRequests);
    server.set_read_timeout(30, 0);
    server.set_write_timeout(30, 0);

    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (impl_->options.devControl)
            impl_->requestLog.noteArrival(req);
        // httplib applies the body limit to Content-Length only; a chunked body would be read
        // whole, however large. The app always sends a length. The unread chunks that follow are
        // then taken for a malformed next request, which ends the connection.
        if (req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos) {
            sendError(res, 411, "Request bodies need a Content-Length; chunked bodies are not accepted.");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (impl_->options.devControl)
            return injectFault(impl_->faults, req, res);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    if (options.devControl) {
        // Recorded just before the answer is written, not in the logger that runs after it: a
        // client must find its request in the log as soon as it has the answer.
        server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            try {
                impl_->requestLog.record(req, res);
            } catch (const std::exception& error) {
                std::cerr << "devservice: request log: " << error.what() << std::endl;
            }
        });
    }

    // Routes answer their own errors; this covers what never reached a route (unknown paths,
    // oversized bodies, malformed requests) and leaves bodies that are already set alone.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            int status = res.status;
            if (status == 404 && impl_->routes.knowsPath(req.path))
                status = 405;
            sendError(res, status, defaultMessage(status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, const std::exception_ptr& error) {
            try {
                if (error)
                    std::rethrow_exception(error);
                sendError(res, 500, "Server error.");
            } catch (const HttpError& httpError) {
                sendError(res, httpError.status(), httpError.what());
            } catch (const std::exception& other) {
                std::cerr << "devservice: unhandled: " << other.what() << std::endl;
                sendError(res, 500, "Server error.");
            } catch (...) {
                sendError(res, 500, "Server error.");
            }
        });

    addApiRoutes(impl_->routes, impl_->store);
    if (options.devControl)
        addDevControlRoutes(impl_->routes, impl_->store, impl_->requestLog, impl_->faults);
}

Service::~Service() {
    stop();
}

int Service::bind() {
    auto& impl = *impl_;
    if (impl.options.port == 0) {
        impl.port = impl.server.bind_to_any_port(kHost);
    } else if (impl.server.bind_to_port(kHost, impl.options.port)) {
        impl.port = impl.options.port;
    } else {
        impl.port = -1;
    }
    if (impl.port <= 0)
        throw std::runtime_error("cannot listen on " + std::string(kHost) + ":" +
                                 std::to_string(impl.options.port) + " (is the port in use?)");
    impl.store.setBaseUrl(baseUrl());
    return impl.port;
}

std::string Service::baseUrl() const {
    return "http://" + std::string(kHost) + ":" + std::to_string(impl_->port);
}

bool Service::createdDemoData() const {
    return impl_->createdDemo;
}

bool Service::serve() {
    if (impl_->options.simulateSeconds > 0) {
        impl_->simulator = std::make_unique<Simulator>(impl_->store, impl_->options.simulateSeconds);
        impl_->simulator->start();
    }
    const bool ok = impl_->server.listen_after_bind();
    if (impl_->simulator)
        impl_->simulator->stop();
    return ok;
}

void Service::stop() {
    // The simulator is stopped by serve() once listening has ended, on the serving thread.
    impl_->server.stop();
}

} // namespace devsvc
