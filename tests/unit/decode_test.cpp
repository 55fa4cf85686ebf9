// Answers turned into maps or errors, and the errors' texts as screens show them.
#include "api/Api.h"
#include "api/Errors.h"
#include "api/SameRecords.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <cstring>

using namespace tamsorel;
using tamsorel::test::sameStorage;

namespace {

// The public JSON conformance corpus, kept beside the source tree rather than in it.
const QString kCorpus = QStringLiteral(TAMSOREL_SHARED_DIR "/testdata/json-test-suite/test_parsing");

// A conversation record as compact JSON; `version` changes its content.
QByteArray recordBytes(int id, int version = 0) {
    // Keys in the order Qt writes them, so that a record written back gives the same bytes.
    return QStringLiteral(R"({"id":%1,"last_message_at":"2026-03-12T12:00:00.000Z","status":"open",)"
                          R"("unread_count":%2,"visitor_name":"Visitor %1"})")
        .arg(id)
        .arg(version)
        .toUtf8();
}

// A list answer from a spec like "1-60" or "30*,1-29,31-60": ids, ranges, "*" a changed
// record, and "raw:..." an element as given.
QList<QByteArray> elementsOf(const QString& spec) {
    QList<QByteArray> elements;
    for (const QString& part : spec.split(u',')) {
        if (part.startsWith(QLatin1String("raw:"))) {
            elements.append(part.mid(4).toUtf8().replace(';', ','));
        } else if (part.contains(u'-')) {
            const int from = part.section(u'-', 0, 0).toInt();
            const int to = part.section(u'-', 1, 1).toInt();
            for (int id = from; from <= to ? id <= to : id >= to; id += from <= to ? 1 : -1)
                elements.append(recordBytes(id));
        } else {
            elements.append(recordBytes(QString(part).remove(u'*').toInt(), part.endsWith(u'*') ? 1 : 0));
        }
    }
    return elements;
}

QByteArray listBody(const QList<QByteArray>& elements, const QByteArray& separator = ",") {
    return R"({"total":)" + QByteArray::number(elements.size()) + R"(,"conversations":[)" +
           elements.join(separator) + "]}";
}

QJsonArray listOf(const QJsonObject& answer) {
    return answer.value(QStringLiteral("conversations")).toArray();
}

// "ok:<compact json>" for a map, else "<error class>:<display text>".
QString outcome(const HttpResponse& response) {
    try {
        return QStringLiteral("ok:") +
               QString::fromUtf8(QJsonDocument(Api::decode(response)).toJson(QJsonDocument::Compact));
    } catch (const MessageError& e) {
        return QStringLiteral("message:") + displayText(e);
    } catch (const ParseError&) {
        return QStringLiteral("parse");
    }
}

} // namespace

class DecodeTest : public QObject {
    Q_OBJECT
private slots:
    void decode_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        const QByteArray json = "application/json";
        QTest::newRow("200 empty body") << 200 << json << QByteArray() << "ok:{}";
        QTest::newRow("200 object") << 200 << json << QByteArray(R"({"a":1})") << R"(ok:{"a":1})";
        QTest::newRow("200 array is a type error") << 200 << json << QByteArray("[1]") << "parse";
        QTest::newRow("200 scalar is a type error") << 200 << json << QByteArray("42") << "parse";
        QTest::newRow("200 not json") << 200 << json << QByteArray("<html>") << "parse";
        QTest::newRow("401 with message")
            << 401 << json << QByteArray(R"({"message":"Unauthenticated."})") << "message:Unauthenticated.";
        QTest::newRow("422 message number") << 422 << json << QByteArray(R"({"message":5})") << "message:5";
        QTest::newRow("422 message null")
            << 422 << json << QByteArray(R"({"message":null})") << "message:Request failed (422)";
        QTest::newRow("500 empty") << 500 << json << QByteArray() << "message:Request failed (500)";
        QTest::newRow("500 not json")
            << 500 << QByteArray("text/html") << QByteArray("<h1>oops</h1>") << "parse";
        QTest::newRow("404 array") << 404 << json << QByteArray(R"([{"message":"x"}])")
                                   << "message:Request failed (404)";
        QTest::newRow("503 string") << 503 << json << QByteArray(R"("down")")
                                    << "message:Request failed (503)";
        // Charsets: JSON without one is UTF-8, anything else without a known one is Latin-1.
        QTest::newRow("json utf-8 default")
            << 200 << json << QByteArray("{\"n\":\"\xC3\xA9\"}") << "ok:{\"n\":\"é\"}";
        QTest::newRow("latin-1 named") << 200 << QByteArray("application/json; charset=ISO-8859-1")
                                       << QByteArray("{\"n\":\"\xE9\"}") << "ok:{\"n\":\"é\"}";
        QTest::newRow("text without charset is latin-1")
            << 200 << QByteArray("text/plain") << QByteArray("{\"n\":\"\xC3\xA9\"}") << "ok:{\"n\":\"Ã©\"}";
        QTest::newRow("quoted utf-8 charset") << 200 << QByteArray("text/plain; charset=\"utf-8\"")
                                              << QByteArray("{\"n\":\"\xC3\xA9\"}") << "ok:{\"n\":\"é\"}";
        QTest::newRow("unknown charset is latin-1")
            << 200 << QByteArray("application/json; charset=x-unknown") << QByteArray("{\"n\":\"\xE9\"}")
            << "ok:{\"n\":\"é\"}";
        QTest::newRow("malformed utf-8") << 200 << json << QByteArray("{\"n\":\"\xC3\"}") << "parse";
    }

    void decode() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(outcome(HttpResponse{status, contentType, body}), expected);
    }

    // Large answers are remembered; one that differs by a single byte is still decoded anew.
    void repeatedAnswers() {
        QByteArray first =
            "{\"conversations\":[{\"id\":1,\"status\":\"open\"}],\"pad\":\"" + QByteArray(5000, 'x') + "\"}";
        QByteArray second = first;
        second.replace("\"open\"", "\"shut\"");
        const HttpResponse a{200, "application/json", first};
        const HttpResponse b{200, "application/json", second};
        QCOMPARE(Api::decode(a), Api::decode(HttpResponse{200, "application/json",
                                                          QByteArray(first.constData(), first.size())}));
        const QJsonObject decoded = Api::decode(b);
        QCOMPARE(decoded.value("conversations").toArray().first().toObject().value("status").toString(),
                 QStringLiteral("shut"));
        // An error status is never answered from memory.
        QCOMPARE(outcome(HttpResponse{500, "application/json", first}),
                 QStringLiteral("message:Request failed (500)"));
    }

    // A list answer is read record by record: records whose bytes were in the last list are
    // the very objects read then, and the answer is what reading it whole gives, errors
    // included.
    void recordMemo_data() {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QByteArray>("body");
        // Whether the records are read one by one (else the body is read whole, as any answer).
        QTest::addColumn<bool>("byRecord");

        const auto list = [](const QString& spec) { return listBody(elementsOf(spec)); };
        QTest::newRow("unchanged") << "1-60" << list("1-60") << true;
        QTest::newRow("one changed in place") << "1-60" << list("1-29,30*,31-60") << true;
        QTest::newRow("one changed, moved to the top") << "1-60" << list("30*,1-29,31-60") << true;
        QTest::newRow("added at the top and the end") << "1-60" << list("61,62,1-60,63") << true;
        QTest::newRow("removed") << "1-60" << list("1-9,12-49,51-60") << true;
        QTest::newRow("reordered") << "1-60" << list("60-1") << true;
        QTest::newRow("several moved far") << "1-60" << list("50,2-20,1,21-49,5*,51-59,60,3*,4*") << true;
        QTest::newRow("all new") << "1-60" << list("101-160") << true;
        QTest::newRow("the same record twice") << "1-60" << list("1,1-60") << true;
        QTest::newRow("the same record twice, far apart") << "1-60" << list("1-60,5") << true;
        QTest::newRow("moved down, unchanged") << "1-60" << list("1,3-40,2,41-60") << true;
        QTest::newRow("moved up, unchanged") << "1-60" << list("1-9,40,10-39,41-60") << true;
        QTest::newRow("neighbours swapped") << "1-60" << list("2,1,3-60") << true;
        QTest::newRow("changed at both ends, removed and added between")
            << "1-60" << list("1*,2-20,22-40,61,41-59,60*") << true;
        // Too many changes to edit the last list: the list is built anew from the same records.
        QStringList scattered;
        for (int id = 1; id <= 200; ++id)
            scattered.append(id % 5 == 0 ? QString::number(id) + u'*' : QString::number(id));
        QTest::newRow("many scattered changes") << "1-200" << list(scattered.join(u',')) << true;
        QTest::newRow("empty list") << "1-60"
                                    << QByteArray(R"({"conversations":[],"pad":")") + QByteArray(5000, 'x') +
                                           "\"}"
                                    << true;
        QTest::newRow("whitespace around elements")
            << "1-60" << listBody(elementsOf("1-60"), " ,\n\t ") << true;
        QTest::newRow("a record inside a record")
            << "1-60" << list("1-30,raw:{\"id\":70;\"inner\":{\"id\":1}},31-60") << true;
        QTest::newRow("list key written with an escape")
            << "1-60" << list("1-60").replace("\"conversations\"", "\"conversation\\u0073\"") << true;
        // Odd shapes are read whole, like any other answer.
        QTest::newRow("an element that is not a record") << "1-60" << list("1-30,raw:42,31-60") << false;
        QTest::newRow("list named twice")
            << "1-60"
            << QByteArray(R"({"conversations":[)" + recordBytes(1) + R"(],"conversations":)") +
                   list("1-60").mid(QByteArray(R"({"total":60,"conversations":)").size())
            << false;
        // Malformed answers fail as a whole, as before.
        QTest::newRow("malformed element")
            << "1-60" << list("1-29,raw:{\"id\":30;\"status\":},31-60") << false;
        QTest::newRow("element cut short") << "1-60" << list("1-29,raw:{\"id\":30,31-60") << false;
        QTest::newRow("bad text in an element")
            << "1-60"
            << listBody(elementsOf("1-29") + QList<QByteArray>{"{\"id\":\"\xC3\"}"} + elementsOf("31-60"))
            << false;
        QTest::newRow("trailing comma") << "1-60" << list("1-60").replace("}]}", "},]}") << false;
        QTest::newRow("garbage after the answer") << "1-60" << list("1-60") + " x" << false;
        QTest::newRow("not an object at the top") << "1-60"
                                                  << "[" + list("1-60") + "]" << false;
        // The reader limits nesting; a changed record read on its own must meet that limit
        // exactly where it does inside the whole answer.
        for (const int depth : {1020, 1021, 1022}) {
            const QByteArray deep =
                R"({"id":30,"deep":)" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
            QTest::addRow("record nested %d deep", depth)
                << "1-60" << listBody(elementsOf("1-29") + QList<QByteArray>{deep} + elementsOf("31-60"))
                << true;
        }
    }

    void recordMemo() {
        QFETCH(QString, previous);
        QFETCH(QByteArray, body);
        QFETCH(bool, byRecord);
        const QList<QByteArray> before = elementsOf(previous);
        const QJsonObject first = Api::decode(HttpResponse{200, "application/json", listBody(before)});
        QCOMPARE(listOf(first).size(), before.size());
        const QList<records::Key> firstKeys = records::keysOf(listOf(first));

        // What Qt's reader makes of the whole body is the answer, or the error.
        QJsonParseError error{};
        const QJsonDocument whole = QJsonDocument::fromJson(body, &error);
        const QString expected =
            error.error != QJsonParseError::NoError ? QStringLiteral("parse")
            : whole.isObject()
                ? QStringLiteral("ok:") + QString::fromUtf8(whole.toJson(QJsonDocument::Compact))
                : QStringLiteral("parse");
        const HttpResponse response{200, "application/json", body};
        QCOMPARE(outcome(response), expected);
        if (!expected.startsWith(QLatin1String("ok:")) || !byRecord)
            return;

        const QJsonArray now = listOf(Api::decode(response));
        const QJsonArray then = listOf(first);
        // The keys the request layer remembers for the list: a record kept from the last list
        // keeps its key, a record read anew has a key the last list did not have.
        const QList<records::Key> keys = records::keysOf(now);
        QCOMPARE(keys.size(), now.size());
        const auto bytesOf = [](const QJsonValue& record) {
            return QJsonDocument(record.toObject()).toJson(QJsonDocument::Compact);
        };
        for (qsizetype i = 0; i < now.size(); ++i) {
            if (!now.at(i).isObject())
                continue;
            const qsizetype was = before.indexOf(bytesOf(now.at(i)));
            if (was >= 0) {
                QVERIFY2(sameStorage(now.at(i).toObject(), then.at(was).toObject()),
                         qPrintable(QString::number(i)));
                QVERIFY2(keys.at(i) == firstKeys.at(was), qPrintable(QString::number(i)));
            } else {
                for (const QJsonValue old : then)
                    QVERIFY2(!sameStorage(now.at(i).toObject(), old.toObject()),
                             qPrintable(QString::number(i)));
                QVERIFY2(keys.at(i) != 0 && !firstKeys.contains(keys.at(i)), qPrintable(QString::number(i)));
            }
        }
    }

    // Only the last list is remembered: after another list, the records of the one before are
    // read anew, those that both share stay.
    void recordMemoKeepsTheLastList() {
        const QByteArray first = listBody(elementsOf("1-60"));
        const QJsonArray one = listOf(Api::decode(HttpResponse{200, "application/json", first}));
        const QJsonArray two =
            listOf(Api::decode(HttpResponse{200, "application/json", listBody(elementsOf("31-90"))}));
        const QJsonArray again = listOf(
            Api::decode(HttpResponse{200, "application/json", QByteArray(first.constData(), first.size())}));
        QCOMPARE(again, one);
        for (qsizetype i = 0; i < 30; ++i)
            QVERIFY(!sameStorage(again.at(i).toObject(), one.at(i).toObject()));
        for (qsizetype i = 30; i < 60; ++i)
            QVERIFY(sameStorage(again.at(i).toObject(), two.at(i - 30).toObject()));
    }

    void messageErrorTextForm() {
        const MessageError error(QStringLiteral("Wrong password"));
        QCOMPARE(error.text(), QStringLiteral("Exception: Wrong password"));
        QCOMPARE(displayText(error), QStringLiteral("Wrong password"));
        // Only the first prefix goes.
        QCOMPARE(displayText(MessageError(QStringLiteral("Exception: nested"))),
                 QStringLiteral("Exception: nested"));
    }

    void isTransient_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("transient");
        QTest::newRow("semaphore") << "file"
                                   << "Semaphore timeout period has expired" << true;
        QTest::newRow("errno 121") << "file"
                                   << "OS Error: errno = 121" << true;
        QTest::newRow("errno=121") << "file"
                                   << "OS Error (errno=121)" << true;
        QTest::newRow("timed out") << "file"
                                   << "Operation Timed Out" << true;
        QTest::newRow("connection reset") << "file"
                                          << "Connection reset by peer" << true;
        QTest::newRow("connection abort") << "file"
                                          << "Software caused connection abort" << true;
        QTest::newRow("broken pipe") << "file"
                                     << "Broken pipe" << true;
        QTest::newRow("unreachable") << "file"
                                     << "Network is unreachable" << true;
        QTest::newRow("failed host lookup") << "file"
                                            << "Failed host lookup: 'x'" << true;
        QTest::newRow("plain file error") << "file"
                                          << "Permission denied" << false;
        QTest::newRow("parse error") << "parse"
                                     << "Unexpected character" << false;
        QTest::newRow("timeout error") << "timeout"
                                       << "" << true;
        QTest::newRow("host not found") << "socket:HostNotFound"
                                        << "Host x not found" << true;
        QTest::newRow("refused") << "socket:Refused"
                                 << "Connection refused" << true;
        QTest::newRow("remote closed") << "socket:RemoteClosed"
                                       << "Remote host closed" << true;
        QTest::newRow("tls handshake") << "socket:Ssl"
                                       << "SSL handshake failed" << false;
        QTest::newRow("cancelled") << "socket:Cancelled"
                                   << "Operation canceled" << false;
    }

    void isTransient() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, transient);
        const QHash<QString, QNetworkReply::NetworkError> kinds{
            {QStringLiteral("socket:HostNotFound"), QNetworkReply::HostNotFoundError},
            {QStringLiteral("socket:Refused"), QNetworkReply::ConnectionRefusedError},
            {QStringLiteral("socket:RemoteClosed"), QNetworkReply::RemoteHostClosedError},
            {QStringLiteral("socket:Ssl"), QNetworkReply::SslHandshakeFailedError},
            {QStringLiteral("socket:Cancelled"), QNetworkReply::OperationCanceledError},
        };
        if (kind == QLatin1String("file"))
            QCOMPARE(Api::isTransient(FileError(text)), transient);
        else if (kind == QLatin1String("parse"))
            QCOMPARE(Api::isTransient(ParseError(text)), transient);
        else if (kind == QLatin1String("timeout"))
            QCOMPARE(Api::isTransient(TimeoutError(std::chrono::seconds(30))), transient);
        else
            QCOMPARE(Api::isTransient(NetworkError(kinds.value(kind), text)), transient);
    }

    // The public JSON conformance corpus: what must parse never turns into a parse error, and
    // what must not parse never turns into a map.
    void conformanceCorpus() {
        const QDir dir(kCorpus);
        if (!dir.exists())
            QSKIP("JSON test corpus not present");
        // Forms that Qt's parser accepts although the grammar does not: relaxed numbers and
        // escapes. They still decode to sensible values, so they are tolerated, not reported.
        const QStringList qtLeniencies{"n_number_-2..json",
                                       "n_number_.2e-3.json",
                                       "n_number_0.e1.json",
                                       "n_number_2.e+3.json",
                                       "n_number_2.e-3.json",
                                       "n_number_2.e3.json",
                                       "n_number_neg_real_without_int_part.json",
                                       "n_number_real_without_fractional_part.json",
                                       "n_number_starting_with_dot.json",
                                       "n_string_backslash_00.json",
                                       "n_string_escape_x.json",
                                       "n_string_escaped_ctrl_char_tab.json",
                                       "n_string_incomplete_surrogate_escape_invalid.json",
                                       "n_string_invalid_backslash_esc.json",
                                       "n_string_invalid_utf8_after_escape.json",
                                       "n_string_unescaped_ctrl_char.json",
                                       "n_string_unescaped_newline.json",
                                       "n_string_unescaped_tab.json",
                                       "n_string_unicode_CapitalU.json"};
        int checked = 0;
        for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
            const bool mustAccept = file.fileName().startsWith(QLatin1String("y_"));
            const bool mustReject = file.fileName().startsWith(QLatin1String("n_"));
            if ((!mustAccept && !mustReject) || qtLeniencies.contains(file.fileName()))
                continue;
            QFile source(file.filePath());
            QVERIFY(source.open(QIODevice::ReadOnly));
            const QByteArray body = source.readAll();
            // An error status: valid JSON of any shape becomes a message error.
            const QString result = outcome(HttpResponse{500, "application/json", body});
            if (mustAccept)
                QVERIFY2(result.startsWith(QLatin1String("message:")), qPrintable(file.fileName()));
            else if (!body.isEmpty()) // an empty body is read as "{}" on purpose
                QVERIFY2(result == QLatin1String("parse"),
                         qPrintable(file.fileName() + QLatin1Char(' ') + result));
            ++checked;
        }
        QVERIFY(checked > 0);
    }

    // Each file of the corpus as the one new element of a list answer, read record by record:
    // the outcome is what Qt's reader makes of the whole answer, whatever the file holds.
    void conformanceCorpusInAList() {
        const QDir dir(kCorpus);
        if (!dir.exists())
            QSKIP("JSON test corpus not present");
        const QList<QByteArray> known = elementsOf("1-40");
        int checked = 0;
        for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile source(file.filePath());
            QVERIFY(source.open(QIODevice::ReadOnly));
            Api::decode(HttpResponse{200, "application/json", listBody(known + QList<QByteArray>{"{}"})});
            const QByteArray body = listBody(known + QList<QByteArray>{source.readAll()});
            QJsonParseError error{};
            const QJsonDocument whole = QJsonDocument::fromJson(body, &error);
            const QString expected =
                error.error == QJsonParseError::NoError
                    ? QStringLiteral("ok:") + QString::fromUtf8(whole.toJson(QJsonDocument::Compact))
                    : QStringLiteral("parse");
            QVERIFY2(outcome(HttpResponse{200, "application/json", body}) == expected,
                     qPrintable(file.fileName()));
            ++checked;
        }
        QVERIFY(checked > 0);
    }
};

// Without the corpus the run ends with 77 once everything else has passed, which ctest reports
// as skipped: an absent corpus must not pass for a checked one.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    DecodeTest test;
    const int failures = QTest::qExec(&test, argc, argv);
    return failures == 0 && !QDir(kCorpus).exists() ? 77 : failures;
}
#include "decode_test.moc"
