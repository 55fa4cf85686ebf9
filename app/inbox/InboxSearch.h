#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The inbox search, decided without widgets: what a record is searched by (visitor name, site,
// country, city and the last message text) and how a typed query matches it: every word of the
// query somewhere in those texts, ignoring case and accents.
namespace tamsorel::inbox {

// Lower case without accents: "Ré" and "RE" both become "re"; letters that do not decompose
// ("ß", "æ", "ø", "ł") become their usual Latin spelling.
QString foldForSearch(QStringView text);

// The folded texts a record is found by, one per line.
QString searchTextOf(const QJsonObject& record);

class SearchQuery {
public:
    SearchQuery() = default;
    explicit SearchQuery(const QString& typed);

    bool isEmpty() const { return words.isEmpty(); }
    bool matches(const QJsonObject& record) const;
    // The elements of `conversations` that are records and match, in their order. An empty
    // query keeps the list as it is.
    QJsonArray filter(const QJsonArray& conversations) const;

    // Whether the folded `text` of a record (as `searchTextOf` gives it) matches.
    bool matchesText(const QString& text) const;

private:
    QStringList words;
};

// The searched texts of the list last filtered, so that a keystroke only compares texts, and a
// poll works out again only the records that changed.
class SearchIndex {
public:
    // Works out the texts of `conversations`, reusing those of records seen unchanged before.
    void prepare(const QJsonArray& conversations);
    // `query.filter(conversations)`, through the texts.
    QJsonArray filter(const QJsonArray& conversations, const SearchQuery& query);

private:
    QJsonArray list;
    // One per element of `list`; empty for elements that are not records.
    QList<QString> texts;
};

} // namespace tamsorel::inbox
