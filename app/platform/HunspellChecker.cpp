// Spell checking on Linux: Hunspell with the dictionaries of the hunspell-* packages.
#include "platform/SpellChecker.h"

#ifndef Q_OS_MACOS

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <hunspell.hxx>

namespace tamsorel {
namespace {

QStringList dictionaryFolders() {
    if (!SpellChecker::dictionaryFoldersForTests.isEmpty())
        return SpellChecker::dictionaryFoldersForTests;
    return {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell"),
            QStringLiteral("/usr/share/myspell/dicts")};
}

// The .dic of a language in the first folder that has it with its .aff.
QString dictionaryPath(const QString& language) {
    for (const QString& folder : dictionaryFolders()) {
        QString base = folder + QLatin1Char('/') + language;
        if (QFileInfo::exists(base + QStringLiteral(".dic")) &&
            QFileInfo::exists(base + QStringLiteral(".aff")))
            return base;
    }
    return {};
}

// The name of the encoding a dictionary is written in, as its .aff gives it (SET): Hunspell
// reads and answers words in it. Qt knows the common ones by other spellings.
QByteArray encodingName(const std::string& name) {
    QByteArray upper = QByteArray::fromStdString(name).toUpper();
    if (upper.isEmpty())
        return QByteArrayLiteral("ISO-8859-1");
    if (upper.startsWith("ISO8859-"))
        return QByteArrayLiteral("ISO-") + upper.mid(3);
    if (upper.startsWith("MICROSOFT-CP"))
        return QByteArrayLiteral("windows-") + upper.mid(12);
    return upper;
}

class HunspellChecker final : public SpellChecker {
public:
    HunspellChecker(QString language, const QString& base)
        : code(std::move(language))
        , words(personalWordsPath()) {
        if (base.isEmpty())
            return;
        const QByteArray aff = QFile::encodeName(base + QStringLiteral(".aff"));
        const QByteArray dic = QFile::encodeName(base + QStringLiteral(".dic"));
        auto dictionary = std::make_unique<Hunspell>(aff.constData(), dic.constData());
        const QByteArray encoding = encodingName(dictionary->get_dict_encoding());
        encode = QStringEncoder(encoding.constData());
        decode = QStringDecoder(encoding.constData());
        // A dictionary in an encoding we cannot write would judge mangled words: better none.
        if (!encode.isValid() || !decode.isValid())
            return;
        engine = std::move(dictionary);
    }

    bool isLoaded() const override { return engine != nullptr; }
    QString language() const override { return engine ? code : QString(); }

    bool isCorrect(const QString& word) override {
        if (!engine || words.accepts(word))
            return true;
        const std::optional<std::string> bytes = toDictionary(word);
        // A word the dictionary's alphabet cannot hold is not its to judge.
        return !bytes || engine->spell(*bytes);
    }

    QStringList suggestions(const QString& word, int max) override {
        QStringList found;
        const std::optional<std::string> bytes = engine ? toDictionary(word) : std::nullopt;
        if (!bytes)
            return found;
        for (const std::string& guess : engine->suggest(*bytes)) {
            if (found.size() >= max)
                break;
            const QString text = decode.decode(QByteArrayView(guess.data(), qsizetype(guess.size())));
            if (!text.isEmpty() && !found.contains(text))
                found.append(text);
        }
        return found;
    }

    void addToPersonal(const QString& word) override { words.add(word); }
    void ignore(const QString& word) override { words.ignore(word); }

private:
    std::optional<std::string> toDictionary(const QString& word) {
        QString text = word;
        // Typed apostrophes are often the typographic one; dictionaries spell "don't" plainly.
        text.replace(QChar(0x2019), QLatin1Char('\''));
        const QByteArray bytes = encode.encode(text);
        if (encode.hasError()) {
            encode.resetState();
            return std::nullopt;
        }
        return bytes.toStdString();
    }

    QString code;
    PersonalWords words;
    std::unique_ptr<Hunspell> engine;
    QStringEncoder encode;
    QStringDecoder decode;
};

} // namespace

QStringList installedSpellLanguages() {
    QStringList languages;
    for (const QString& folder : dictionaryFolders()) {
        const QDir dir(folder);
        for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.dic")}, QDir::Files)) {
            const QString language = file.completeBaseName();
            // Hyphenation patterns share the folder on some systems; they are not word lists.
            if (language.startsWith(QStringLiteral("hyph_")) || languages.contains(language))
                continue;
            if (QFileInfo::exists(dir.filePath(language + QStringLiteral(".aff"))))
                languages.append(language);
        }
    }
    languages.sort();
    return languages;
}

std::unique_ptr<SpellChecker> makeSpellChecker(const QString& language) {
    const QString code = pickSpellLanguage(language, installedSpellLanguages(), QLocale::system().name());
    return std::make_unique<HunspellChecker>(code, code.isEmpty() ? QString() : dictionaryPath(code));
}

} // namespace tamsorel

#endif
