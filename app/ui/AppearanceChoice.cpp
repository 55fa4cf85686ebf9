#include "ui/AppearanceChoice.h"

#include "platform/Platform.h"
#include "ui/Theme.h"

#include <QCoreApplication>

namespace tamsorel::appearance {
namespace {

QMetaObject::Connection& systemWatch() {
    static QMetaObject::Connection connection;
    return connection;
}

void apply(Choice choice) {
    const bool dark =
        choice == Choice::Dark || (choice == Choice::System && Platform::systemAppearance().prefersDark());
    theme::setAppearance(dark ? theme::Appearance::Dark : theme::Appearance::Light);
}

} // namespace

QString word(Choice choice) {
    switch (choice) {
    case Choice::Dark:
        return QStringLiteral("dark");
    case Choice::System:
        return QStringLiteral("system");
    case Choice::Light:
        break;
    }
    return QStringLiteral("light");
}

Choice fromWord(const QString& word) {
    if (word == QLatin1String("dark"))
        return Choice::Dark;
    if (word == QLatin1String("system"))
        return Choice::System;
    return Choice::Light;
}

Choice stored() {
    return fromWord(Platform::preferences().text(kPreferenceKey).value_or(QString()));
}

void choose(Choice choice) {
    Platform::preferences().setText(kPreferenceKey, word(choice));
    apply(choice);
}

void start() {
    QObject::disconnect(systemWatch());
    systemWatch() = QObject::connect(&Platform::systemAppearance(), &SystemAppearance::changed, qApp, [] {
        if (stored() == Choice::System)
            apply(Choice::System);
    });
    apply(stored());
}

} // namespace tamsorel::appearance
