// Spell checking on macOS: the system's spell checker, with the program's personal word list.
#include "platform/SpellChecker.h"

#import <AppKit/AppKit.h>
#include <QLocale>

namespace tamsorel {
namespace {

// The shared NSSpellChecker is not safe to use from several threads at once. The program asks it
// from one thread only, the spell service's worker; nothing else in the program uses it.
class MacSpellChecker final : public SpellChecker {
public:
    explicit MacSpellChecker(QString language)
        : code(std::move(language))
        , words(personalWordsPath()) {
        if (!code.isEmpty())
            tag = [NSSpellChecker uniqueSpellDocumentTag];
    }

    ~MacSpellChecker() override {
        if (!code.isEmpty()) {
            @autoreleasepool {
                [[NSSpellChecker sharedSpellChecker] closeSpellDocumentWithTag:tag];
            }
        }
    }

    bool isLoaded() const override { return !code.isEmpty(); }
    QString language() const override { return code; }

    bool isCorrect(const QString& word) override {
        if (code.isEmpty() || words.accepts(word))
            return true;
        @autoreleasepool {
            const NSRange wrong = [[NSSpellChecker sharedSpellChecker] checkSpellingOfString:word.toNSString()
                                                                                  startingAt:0
                                                                                    language:code.toNSString()
                                                                                        wrap:NO
                                                                      inSpellDocumentWithTag:tag
                                                                                   wordCount:nullptr];
            return wrong.length == 0;
        }
    }

    QStringList suggestions(const QString& word, int max) override {
        QStringList found;
        if (code.isEmpty())
            return found;
        @autoreleasepool {
            NSString* text = word.toNSString();
            NSArray* guesses =
                [[NSSpellChecker sharedSpellChecker] guessesForWordRange:NSMakeRange(0, [text length])
                                                                inString:text
                                                                language:code.toNSString()
                                                  inSpellDocumentWithTag:tag];
            for (NSString* guess in guesses) {
                if (found.size() >= max)
                    break;
                found.append(QString::fromNSString(guess));
            }
        }
        return found;
    }

    void addToPersonal(const QString& word) override { words.add(word); }
    void ignore(const QString& word) override { words.ignore(word); }

private:
    QString code;
    PersonalWords words;
    NSInteger tag = 0;
};

} // namespace

QStringList installedSpellLanguages() {
    QStringList languages;
    @autoreleasepool {
        for (NSString* language in [[NSSpellChecker sharedSpellChecker] availableLanguages])
            languages.append(QString::fromNSString(language));
    }
    languages.removeDuplicates();
    languages.sort();
    return languages;
}

std::unique_ptr<SpellChecker> makeSpellChecker(const QString& language) {
    return std::make_unique<MacSpellChecker>(
        pickSpellLanguage(language, installedSpellLanguages(), QLocale::system().name()));
}

} // namespace tamsorel
