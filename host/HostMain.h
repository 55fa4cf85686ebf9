#pragma once

#include <QString>
#include <functional>
#include <memory>

class QApplication;

namespace tamsorel {

// The whole program as the `tamsorel` executable runs it: the application, the platform
// services, the native sound channel and the main window talking to `baseUrl`, until the last
// window closes. `beforeLoop` runs just before the event loop starts (the start-up benchmark
// watches for the first frame from there); `makeApplication`, when given, makes the application
// object (the benchmark's times each event's dispatch).
using ApplicationMaker = std::function<std::unique_ptr<QApplication>(int& argc, char** argv)>;
int runHost(int argc, char* argv[], const QString& baseUrl,
            const std::function<void(QApplication&)>& beforeLoop = {},
            const ApplicationMaker& makeApplication = {});

} // namespace tamsorel
