#pragma once

#include "platform/FilePicker.h"
#include "platform/Platform.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace tamsorel::test {

// The file dialog as a test answers it: each call, for a picture or any file, takes the next
// scripted answer (nothing, as a cancel, once they run out).
class ScriptedPicker final : public FilePicker {
public:
    QList<std::optional<QString>> answers;
    int calls = 0;

    QCoro::Task<std::optional<QString>> pickImage(QWidget*) override { return next(); }
    QCoro::Task<std::optional<QString>> pickFile(QWidget*, QString) override { return next(); }

    // Installs a fresh one as the program's file dialog.
    static ScriptedPicker& install() {
        auto picker = std::make_unique<ScriptedPicker>();
        ScriptedPicker& handle = *picker;
        Platform::installFilePicker(std::move(picker));
        return handle;
    }

private:
    QCoro::Task<std::optional<QString>> next() {
        ++calls;
        co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

} // namespace tamsorel::test
