// Forwarding to SatNOGS DB against a fake database inside the test (a
// QTcpServer on 127.0.0.1 speaking enough HTTP/1.1): the form fields, the
// answers 201/200/400/500, slow answers, no answers and resets, the on-disk
// queue through SIGKILL and restarts, an hour's outage on a simulated clock,
// and the refusals to run half-configured.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <csignal>
#include <deque>
#include <map>
#include <set>
#include <fcntl.h>
#include <unistd.h>

#include "live/forward_queue.h"
#include "live/forwarder.h"
#include "live_test_support.h"
#include "kiss_bytes.h"
#include "orvek_version.h"
#include "telemetry_frame.h"
#include "temp_dir.h"
#include "test_support.h"

namespace orvek {
namespace {

// What the fake database does with one request.
struct Answer {
    enum Kind { Reply, Reset, Silent } kind = Reply;
    // Used only when kind is Reply; 200 and 201 count as stored.
    int status = 201;
    QByteArray text = "{}";
    // Milliseconds of real time before the reply is written.
    int delayMs = 0;
};

// One parsed request: head is everything before the blank line, and body is exactly Content-Length
// bytes.
struct Request {
    QByteArray head;  // request line and headers
    QByteArray body;
};

// SatNOGS DB as far as forwarding sees it. Request n (from 0) is answered
// as plan(n, body) says; a body answered 200 or 201 is "stored".
class FakeSatnogsDb : public QObject {
public:
    // A port of 0 lets the system pick a free one. Each connection gets its own buffer, shared
    // with its readyRead handler, because one request may arrive over several reads. Sockets are
    // parented to the fake server, so they are deleted with it.
    explicit FakeSatnogsDb(std::function<Answer(int, const QByteArray&)> plan, quint16 port = 0) : plan_(std::move(plan)) {
        server_.listen(QHostAddress::LocalHost, port);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->setParent(this);
                auto buffer = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                    *buffer += s->readAll();
                    serve(s, *buffer);
                });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    // The path the test expects in the request line, "POST /api/telemetry/".
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/api/telemetry/").arg(port()); }
    const std::vector<Request>& requests() const { return requests_; }
    const std::vector<QByteArray>& stored() const { return stored_; }
    // Replaces the answers for later requests, such as a server that comes back after a run in
    // which it never answered.
    void setPlan(std::function<Answer(int, const QByteArray&)> plan) { plan_ = std::move(plan); }

private:
    // Takes as many whole requests from the buffer as it holds, so requests sent back to back on
    // one connection are each answered.
    void serve(QTcpSocket* s, QByteArray& buffer) {
        for (;;) {
            // Without the end of the headers there is nothing to parse yet, and the bytes stay
            // buffered for the next read.
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) return;
            const QByteArray head = buffer.left(end);
            qsizetype length = 0;
            for (const QByteArray& line : head.split('\n'))
                if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
            // Waits for the whole body before taking the request off the buffer.
            if (buffer.size() < end + 4 + length) return;
            Request r{head, buffer.mid(end + 4, length)};
            buffer.remove(0, end + 4 + length);
            // The plan is asked before the request is recorded, so the first request gets index 0.
            const Answer a = plan_(static_cast<int>(requests_.size()), r.body);
            requests_.push_back(r);
            // Aborting drops the connection at once. The forwarder sees a reset with no answer,
            // and this socket is no longer read.
            if (a.kind == Answer::Reset) {
                s->abort();
                return;
            }
            if (a.kind == Answer::Silent) return;  // the client gives up
            const QByteArray body = r.body;
            // The QPointer becomes null if the socket is deleted before the delayed reply, and the
            // reply is then skipped.
            QPointer<QTcpSocket> socket(s);
            QTimer::singleShot(a.delayMs, this, [this, socket, a, body] {
                if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
                // A body counts as stored only when its 200 or 201 is actually written to a live
                // connection, so a reply the client has already given up on stores nothing.
                if (a.status == 200 || a.status == 201) stored_.push_back(body);
                // "X" is the reason phrase, which forwarder messages quote, as in "HTTP 400 X".
                socket->write("HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: application/json\r\n"
                              "Content-Length: " + QByteArray::number(a.text.size()) + "\r\n\r\n" + a.text);
                socket->flush();
            });
        }
    }
    QTcpServer server_;
    std::function<Answer(int, const QByteArray&)> plan_;
    std::vector<Request> requests_;
    std::vector<QByteArray> stored_;
};

// A clock that moves only when the test moves it.
class SimulatedClock : public ForwardClock {
public:
    qint64 nowMs() const override { return now_; }
    // Only one wake is kept; a later call replaces the earlier wake and its time.
    void wakeAt(qint64 atMs, std::function<void()> wake) override {
        at_ = atMs;
        wake_ = std::move(wake);
    }
    void cancelWake() override { wake_ = nullptr; }
    void advanceTo(qint64 ms) {
        now_ = ms;
        // The wake is cleared before it is called, so the callback can set the next wake without
        // it being lost.
        if (wake_ && at_ <= now_) std::exchange(wake_, nullptr)();
    }
    bool hasWake() const { return wake_ != nullptr; }
    qint64 wakeTime() const { return at_; }

private:
    // Starts at a fixed, nonzero time in milliseconds, so timestamps in the form are the same on
    // every run.
    qint64 now_ = 1'800'000'000'000;
    qint64 at_ = 0;
    std::function<void()> wake_;
};

// A complete station with a position away from 0,0, which forwardSettingsProblem accepts.
ForwardSettings station(const QString& url = QString::fromLatin1(kDefaultForwardUrl)) {
    ForwardSettings s;
    s.callsign = QStringLiteral("PA0XYZ");
    s.latitude = 52.0;
    s.longitude = 4.3667;
    s.noradId = 99999;
    s.url = url;
    return s;
}

// A forwarder's options against the fake server, its queue in dir, on the
// simulated clock.
ForwardOptions simulatedOptions(const FakeSatnogsDb& db, const test::TempDir& dir, SimulatedClock& clock) {
    ForwardOptions o;
    o.station = station(db.url());
    o.queuePath = QString::fromStdString(dir.file("q"));
    o.clock = &clock;
    return o;
}

// A distinct AX.25 UI frame for each n.
std::vector<std::uint8_t> frameBytes(int n) {
    // Byte n & 0xFF goes before kFirstFieldIndex and byte n >> 8 at it, so every n from 0 to 65535
    // gives a different frame.
    std::vector<std::uint8_t> f = test::telemetryFrame(0x01);
    f[test::kFirstFieldIndex - 1] = static_cast<std::uint8_t>(n & 0xFF);
    f[test::kFirstFieldIndex] = static_cast<std::uint8_t>(n >> 8);
    return f;
}

// Splits the form on '&' and each pair at its first '=', then percent-decodes name and value.
QMap<QString, QString> fieldsOf(const QByteArray& body) {
    QMap<QString, QString> m;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        m[QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(eq)))] =
            QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return m;
}

QString frameHexOf(const QByteArray& body) { return fieldsOf(body).value(QStringLiteral("frame")); }

// Runs the event loop, moving the simulated clock to every wake the forwarder
// asks for, until pred holds or ms of real time pass.
bool runUntil(Forwarder& f, SimulatedClock& clock, const std::function<bool()>& pred, int ms) {
    return test::waitFor([&] {
        if (pred()) return true;
        // Jumping straight to the wake time makes a back-off of minutes pass within one poll of
        // real time.
        if (f.waiting() && clock.hasWake()) clock.advanceTo(clock.wakeTime());
        return false;
    }, ms);
}

TEST(ForwardForm, FieldsOneByOne) {
    // The hex field below shows that these bytes are written as upper-case hex without separators.
    const std::vector<std::uint8_t> bytes = {0x9E, 0xA4, 0x03, 0xF0, 0x00, 0xAB, 0x0F};
    // 2026-12-13T18:40:01.250Z
    const qint64 ms = 1797187201250;
    const QMap<QString, QString> f = fieldsOf(forwardFormBody(station(), bytes, ms));
    // QMap keeps its keys sorted, so this checks that exactly these eight fields are sent.
    EXPECT_EQ(f.keys(), (QStringList{"frame", "latitude", "locator", "longitude", "noradID", "source", "timestamp", "version"}));
    EXPECT_EQ(f["noradID"], "99999");
    EXPECT_EQ(f["source"], "PA0XYZ");
    EXPECT_EQ(f["timestamp"], "2026-12-13T18:40:01.250Z");
    EXPECT_EQ(f["frame"], "9EA403F000AB0F");
    EXPECT_EQ(f["locator"], "longLat");
    EXPECT_EQ(f["longitude"], "4.3667E");
    // Both coordinates are written with four decimals and a hemisphere letter instead of a sign.
    EXPECT_EQ(f["latitude"], "52.0000N");
    EXPECT_EQ(f["version"], QString::fromLatin1(kVersion));
}

TEST(ForwardForm, PositionsAndTimes) {
    struct Case {
        double degrees;
        const char* latitude;
        const char* longitude;
    };
    // A negative value takes S or W, even when it rounds to 0.0000. -179.99999 rounds up to
    // 180.0000.
    for (const Case& c : {Case{52.0, "52.0000N", "52.0000E"}, Case{-33.86882, "33.8688S", "33.8688W"},
                          Case{-0.00001, "0.0000S", "0.0000W"}, Case{4.36674, "4.3667N", "4.3667E"},
                          Case{-179.99999, "180.0000S", "180.0000W"}}) {
        EXPECT_EQ(forwardLatitude(c.degrees), c.latitude) << c.degrees;
        EXPECT_EQ(forwardLongitude(c.degrees), c.longitude) << c.degrees;
    }
    EXPECT_EQ(forwardTimestamp(0), "1970-01-01T00:00:00.000Z");
    // The milliseconds are padded to three digits: 7 ms becomes ".007".
    EXPECT_EQ(forwardTimestamp(1797187201007), "2026-12-13T18:40:01.007Z");
    // A callsign with characters of the form's own is escaped, not split.
    ForwardSettings s = station();
    s.callsign = QStringLiteral("A&B=C D+");
    // '&', '=', ' ' and '+' would split or change the form if sent raw. Percent-encoding keeps the
    // callsign whole.
    EXPECT_EQ(fieldsOf(forwardFormBody(s, frameBytes(1), 0))["source"], "A&B=C D+");
}

TEST(ForwardSettingsCheck, RefusesHalfConfigured) {
    struct Case {
        const char* name;
        std::function<void(ForwardSettings&)> change;
        const char* reason;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"complete", [](ForwardSettings&) {}, ""},
        {"no callsign", [](ForwardSettings& s) { s.callsign = "  "; }, "no station callsign"},
        {"position 0,0", [](ForwardSettings& s) { s.latitude = s.longitude = 0; }, "no station position"},
        {"latitude 0 alone", [](ForwardSettings& s) { s.latitude = 0; }, ""},
        {"latitude 91", [](ForwardSettings& s) { s.latitude = 91; }, "outside"},
        {"no NORAD number", [](ForwardSettings& s) { s.noradId = 0; }, "no NORAD catalogue number"},
        {"ftp URL", [](ForwardSettings& s) { s.url = "ftp://x/"; }, "URL"},
    };
    for (const Case& c : cases) {
        ForwardSettings s = station();
        c.change(s);
        // An empty result means the settings are accepted.
        const QString why = forwardSettingsProblem(s);
        if (std::string(c.reason).empty()) {
            EXPECT_TRUE(why.isEmpty()) << c.name << ": " << why.toStdString();
        } else {
            EXPECT_TRUE(why.contains(QLatin1String(c.reason))) << c.name << ": " << why.toStdString();
            test::TempDir dir;
            Forwarder f;
            ForwardOptions o;
            o.station = s;
            o.queuePath = QString::fromStdString(dir.file("q"));
            QString startWhy;
            // start refuses with the same reason as forwardSettingsProblem, before any queue file
            // is created.
            EXPECT_FALSE(f.start(o, startWhy)) << c.name;
            EXPECT_EQ(startWhy, why);
            EXPECT_FALSE(QFile::exists(o.queuePath)) << c.name << ": no queue for a forwarder that did not start";
        }
    }
}

TEST(ForwardQueueFile, KeepsOrderAcrossReopeningAndCutsAHalfRecord) {
    test::TempDir dir;
    const QString path = QString::fromStdString(dir.file("q"));
    QString why, notes;
    {
        ForwardQueue q;
        ASSERT_TRUE(q.open(path, why)) << why.toStdString();
        // Five bodies are appended and synced, and two are removed, so the head is frame=2.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(q.append("frame=" + QByteArray::number(i), why));
        ASSERT_TRUE(q.sync(why));
        ASSERT_TRUE(q.removeHead(why));
        ASSERT_TRUE(q.removeHead(why));
        // A second program is kept out while this one has the queue.
        ForwardQueue other;
        // Opening the same path while the first queue holds it must fail and say the queue is in
        // use.
        EXPECT_FALSE(other.open(path, why));
        EXPECT_TRUE(why.contains("in use")) << why.toStdString();
    }
    // A write cut short by SIGKILL or a power cut: half a line, then a line
    // whose CRC does not match.
    int expectedHead = 2;
    // Each tail is appended to the log in turn, and the queue is opened again. The cut tail is
    // reported and dropped, three entries stay, and appending frame=9 and removing the head moves
    // the head on by one. Traced: 2,3,4 becomes 3,4,9, then 4,9,9, then 9,9,9.
    for (const QByteArray& tail : {QByteArray("frame=5"), QByteArray("frame=5 00000000\n"), QByteArray(40, '\0')}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(tail);
        f.close();
        ForwardQueue q;
        ASSERT_TRUE(q.open(path, why, &notes)) << why.toStdString();
        EXPECT_TRUE(notes.contains("cut off")) << notes.toStdString();
        ASSERT_EQ(q.size(), 3);
        QByteArray body;
        ASSERT_TRUE(q.head(body, why));
        EXPECT_EQ(body, "frame=" + QByteArray::number(expectedHead++));
        // Appending after the repair continues the log cleanly.
        ASSERT_TRUE(q.append("frame=9", why));
        ASSERT_TRUE(q.removeHead(why));
    }
    ForwardQueue q;
    notes.clear();
    ASSERT_TRUE(q.open(path, why, &notes));
    // After the last repair no damaged tail is left, so this open reports nothing.
    EXPECT_TRUE(notes.isEmpty()) << notes.toStdString();
    std::vector<QByteArray> left;
    QByteArray body;
    while (!q.empty()) {
        ASSERT_TRUE(q.head(body, why));
        left.push_back(body);
        ASSERT_TRUE(q.removeHead(why));
    }
    EXPECT_EQ(left, (std::vector<QByteArray>{"frame=9", "frame=9", "frame=9"}));
}

TEST(ForwardQueueFile, CompactsWithoutLosingOrRepeatingAFrame) {
    test::TempDir dir;
    const QString path = QString::fromStdString(dir.file("q"));
    QString why;
    ForwardQueue q;
    q.setCompactBytes(64 * 1024);  // each removal syncs a marker: a smaller log keeps the test short
    ASSERT_TRUE(q.open(path, why));
    const QByteArray pad(300, 'x');
    // 2 * 65536 / 300 is 436, so 536 records of over 300 bytes make the log more than twice the
    // compaction size.
    const int total = 2 * 64 * 1024 / 300 + 100;
    for (int i = 0; i < total; ++i) ASSERT_TRUE(q.append(QByteArray::number(i) + pad, why));
    ASSERT_TRUE(q.sync(why));
    const qint64 before = q.logBytes();
    int next = 0;
    qint64 smallest = before;
    QByteArray body;
    // Taking frames off in turn, reopening now and then as a restart would.
    while (next < total - 10) {
        ASSERT_TRUE(q.head(body, why));
        ASSERT_EQ(body, QByteArray::number(next) + pad);
        ASSERT_TRUE(q.removeHead(why));
        ++next;
        // The smallest log size seen shows whether compaction ever shrank the log.
        smallest = std::min(smallest, q.logBytes());
        // Every 150 removals the queue is closed and reopened, and it must give back exactly the
        // remaining count.
        if (next % 150 == 0) {
            q.close();
            ASSERT_TRUE(q.open(path, why));
            ASSERT_EQ(q.size(), total - next);
        }
    }
    EXPECT_LT(smallest, before / 2) << "the done part was never compacted away";
    // A crash between the new log's rename and its marker: the marker of the
    // older generation means nothing of the new log was sent.
    q.close();
    QFile marker(path + ".sent");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A marker holding a large count from an older generation must not make the reopened queue
    // skip frames. At least the last 10 must remain, and the head must be no later than next.
    marker.write("1 999999999\n");
    marker.close();
    ASSERT_TRUE(q.open(path, why));
    EXPECT_GE(q.size(), 10);
    ASSERT_TRUE(q.head(body, why));
    // The frame number is the text before the 'x' padding.
    EXPECT_LE(body.left(body.indexOf('x')).toInt(), next);
}

struct AnswerCase {
    const char* name;
    // Answer i is used for try i, and the last answer is used for every try after it.
    std::vector<Answer> answers;  // for the frame's tries, in turn; the last again
    bool stored;                  // the frame ends up stored (else dropped)
};

// Every frame is stored once or dropped (4xx) and said; 5xx, timeouts and
// resets are tried again; the queue is empty at the end.
TEST(Forwarding, EachAnswerOfTheServer) {
    const std::vector<AnswerCase> cases = {
        {"201", {{Answer::Reply, 201}}, true},
        {"200", {{Answer::Reply, 200}}, true},
        {"400 final", {{Answer::Reply, 400, "{\"frame\":[\"bad frame\"]}"}}, false},
        {"404 final", {{Answer::Reply, 404, "not here"}}, false},
        {"500 then 201", {{Answer::Reply, 500}, {Answer::Reply, 502}, {Answer::Reply, 201}}, true},
        {"slow 201", {{Answer::Reply, 201, "{}", 1000}}, true},
        {"reset then 201", {{Answer::Reset}, {Answer::Reply, 201}}, true},
        {"no answer then 201", {{Answer::Silent}, {Answer::Reply, 201}}, true},
    };
    // One frame per case, all queued at once, sent in order.
    std::map<QString, int> caseOfFrame;
    std::map<QString, int> tries;
    // Keys are the frame in upper-case hex, matching the form's frame field, so each request can
    // be traced back to its case.
    for (std::size_t i = 0; i < cases.size(); ++i)
        caseOfFrame[QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(frameBytes(int(i)).data()),
                                                   qsizetype(frameBytes(int(i)).size())).toHex().toUpper())] = int(i);
    FakeSatnogsDb db([&](int, const QByteArray& body) {
        const QString hex = frameHexOf(body);
        const auto& answers = cases[std::size_t(caseOfFrame.at(hex))].answers;
        // tries counts requests per frame and chooses that try's answer.
        const int n = tries[hex]++;
        return answers[std::min<std::size_t>(std::size_t(n), answers.size() - 1)];
    });
    test::TempDir dir;
    SimulatedClock clock;
    Forwarder f;
    QStringList problems;
    QObject::connect(&f, &Forwarder::problem, [&](const QString& t) { problems << t; });
    ForwardOptions o = simulatedOptions(db, dir, clock);
    // The Silent case ends only through this timeout. The 1000 ms slow reply stays under it and is
    // stored on the first try.
    o.requestTimeoutMs = 2500;
    QString why;
    ASSERT_TRUE(f.start(o, why)) << why.toStdString();
    const qint64 t0 = clock.nowMs();
    for (std::size_t i = 0; i < cases.size(); ++i) f.forwardFrame(frameBytes(int(i)), t0 + qint64(i));
    ASSERT_TRUE(runUntil(f, clock, [&] { return f.queued() == 0 && !f.inFlight(); }, 30000)) << f.statusText().toStdString();

    std::map<QString, int> storedCount;
    for (const QByteArray& b : db.stored()) ++storedCount[frameHexOf(b)];
    int dropped = 0;
    for (const auto& [hex, i] : caseOfFrame) {
        const AnswerCase& c = cases[std::size_t(i)];
        EXPECT_EQ(storedCount[hex], c.stored ? 1 : 0) << c.name;
        // A stored frame took one try per listed answer. A dropped frame was tried once, since a
        // 4xx answer is not retried.
        EXPECT_EQ(tries[hex], c.stored ? int(c.answers.size()) : 1) << c.name;
        if (!c.stored) ++dropped;
    }
    // In the order received, each retried frame holding back the rest.
    std::vector<int> order;
    // Consecutive requests for the same frame collapse into one entry. The order 0 to 7 then shows
    // that no frame was sent ahead of a frame still being retried.
    for (const Request& r : db.requests())
        if (order.empty() || order.back() != caseOfFrame.at(frameHexOf(r.body))) order.push_back(caseOfFrame.at(frameHexOf(r.body)));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Eight frames minus the two refused with 400 and 404 leaves six sent.
    EXPECT_EQ(f.sent(), 6);
    EXPECT_EQ(f.refused(), dropped);
    // Only the two 4xx answers raise a problem. The 5xx, reset and timeout tries are retried
    // without one.
    ASSERT_EQ(problems.size(), 2) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].contains("HTTP 400") && problems[0].contains("bad frame")) << problems[0].toStdString();
    EXPECT_TRUE(problems[1].contains("HTTP 404") && problems[1].contains("not here")) << problems[1].toStdString();
    EXPECT_EQ(f.failures(), 0);
    // The request as the server sees it.
    const QByteArray& head = db.requests().front().head;
    EXPECT_TRUE(head.startsWith("POST /api/telemetry/ HTTP/1.1")) << head.toStdString();
    EXPECT_TRUE(head.toLower().contains("content-type: application/x-www-form-urlencoded")) << head.toStdString();
    const QMap<QString, QString> fields = fieldsOf(db.stored().front());
    EXPECT_EQ(fields["source"], "PA0XYZ");
    EXPECT_EQ(fields["timestamp"], forwardTimestamp(t0));
}

// Duplicates, empty frames and a dry run: nothing the server should not get.
TEST(Forwarding, NeverEmptyNeverTwiceAndDryRunSendsNothing) {
    // A default Answer is a 201 reply with body "{}".
    FakeSatnogsDb db([](int, const QByteArray&) { return Answer{}; });
    test::TempDir dir;
    SimulatedClock clock;
    Forwarder f;
    ForwardOptions o = simulatedOptions(db, dir, clock);
    QString why;
    ASSERT_TRUE(f.start(o, why)) << why.toStdString();
    const qint64 t = clock.nowMs();
    f.forwardFrame(frameBytes(1), t);
    // Heard again within a minute, the same bytes count as a duplicate and are not queued.
    f.forwardFrame(frameBytes(1), t + 60000);  // the same transmission, heard again
    f.forwardFrame(frameBytes(2), t + 1000);
    // An empty frame is counted as not forwarded and never sent.
    f.forwardFrame({}, t + 2000);
    // 60001 ms after the first hearing, the same bytes are sent again. Three bodies are stored:
    // frame 1, frame 2 and frame 1.
    f.forwardFrame(frameBytes(1), t + 60001);  // a minute later: sent again
    ASSERT_TRUE(runUntil(f, clock, [&] { return f.queued() == 0 && !f.inFlight(); }, 10000));
    EXPECT_EQ(db.stored().size(), 3u);
    EXPECT_EQ(f.duplicates(), 1);
    EXPECT_EQ(f.notForwarded(), 1);
    for (const QByteArray& b : db.stored()) EXPECT_FALSE(frameHexOf(b).isEmpty());
    f.stop();

    // A dry run: the requests written, the server never asked, no queue.
    const QString dry = QString::fromStdString(dir.file("dry.txt"));
    // With a dry-run path, requests are written to that file instead of the server, and the new
    // queue path must never be created.
    o.dryRunPath = dry;
    o.queuePath = QString::fromStdString(dir.file("q2"));
    Forwarder d;
    ASSERT_TRUE(d.start(o, why)) << why.toStdString();
    d.forwardFrame(frameBytes(3), t);
    d.forwardFrame(frameBytes(3), t + 10);
    // The predicate never holds, so this only runs the event loop for 200 ms to let the dry run
    // write its line.
    test::waitFor([] { return false; }, 200);
    d.stop();
    // Still the three requests from the first forwarder: the dry run reached no server.
    EXPECT_EQ(db.requests().size(), 3u);
    EXPECT_FALSE(QFile::exists(o.queuePath));
    QFile file(dry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The file ends with '\n', so splitting gives the one line and an empty piece. The duplicate
    // at t + 10 wrote nothing.
    ASSERT_EQ(lines.size(), 2);  // one line and the end
    EXPECT_EQ(lines[0], "POST " + db.url().toLatin1() + ' ' + forwardFormBody(o.station, frameBytes(3), t));
}

// An hour without the server: the tries spread out to one each 10 min, the
// frames pile up in the queue, and once the server is back all of them go,
// oldest first, each once.
TEST(Forwarding, HourLongOutageSendsTheBacklog) {
    // The plan reads down at every request, so setting it false later brings the server back for
    // the next try.
    bool down = true;
    FakeSatnogsDb db([&](int, const QByteArray&) { return down ? Answer{Answer::Reply, 503, "maintenance"} : Answer{}; });
    test::TempDir dir;
    SimulatedClock clock;
    Forwarder f;
    ForwardOptions o = simulatedOptions(db, dir, clock);
    QString why;
    ASSERT_TRUE(f.start(o, why)) << why.toStdString();
    const qint64 start = clock.nowMs();
    constexpr int kFrames = 360;  // one each 10 s
    for (int i = 0; i < kFrames; ++i) {
        // The clock moves in 10 s steps, and each step may fire a pending back-off wake, so a
        // retry can happen up to 10 s after its wake time.
        clock.advanceTo(start + i * 10000);
        f.forwardFrame(frameBytes(i), clock.nowMs());
        // Each frame waits until no request is in flight and the forwarder is either backing off
        // or has nothing queued.
        ASSERT_TRUE(test::waitFor([&] { return !f.inFlight() && (f.waiting() || f.queued() == 0); }, 5000)) << i;
    }
    clock.advanceTo(start + 3600 * 1000);
    test::waitFor([&] { return !f.inFlight(); }, 5000);
    EXPECT_EQ(db.stored().size(), 0u);
    EXPECT_EQ(f.queued(), kFrames);
    // 5 + 10 + ... + 320 s, then every 600 s: 13 tries in the hour.
    EXPECT_GE(db.requests().size(), 12u);
    EXPECT_LE(db.requests().size(), 14u);
    // The back-off for the current number of consecutive failures has reached its cap of 600000
    // ms.
    EXPECT_EQ(Forwarder::backOffMs(f.failures()), 600000);
    EXPECT_TRUE(f.statusText().contains("503")) << f.statusText().toStdString();

    down = false;
    // runUntil jumps the clock to the pending wake, so the backlog starts without waiting out the
    // ten minutes.
    ASSERT_TRUE(runUntil(f, clock, [&] { return f.queued() == 0 && !f.inFlight(); }, 60000)) << f.statusText().toStdString();
    ASSERT_EQ(db.stored().size(), std::size_t(kFrames));
    // Bodies are stored in arrival order, and each keeps its own receive time, so the backlog went
    // oldest first.
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(fieldsOf(db.stored()[std::size_t(i)])["timestamp"], forwardTimestamp(start + i * 10000)) << i;
    EXPECT_EQ(f.failures(), 0);
}

QString server(quint16 port) { return QStringLiteral("127.0.0.1:%1").arg(port); }

QStringList forwardArgs(const FakeSatnogsDb& db, const std::string& queue) {
    return {"--forward", "--station-callsign", "PA0XYZ", "--station-lat", "52", "--station-lon", "4.3667",
            "--norad-id", "99999", "--forward-url", db.url(), "--forward-queue", QString::fromStdString(queue)};
}

// Lines of the queue log (the header one of them).
int queueLines(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return static_cast<int>(f.readAll().count('\n'));
}

// orvek-decode --listen --forward killed with SIGKILL while the server does
// not answer: after a restart the queue is sent, every frame once.
TEST(ForwardCommand, QueueSurvivesSigkillAndIsSentAfterRestart) {
    std::string stream;
    constexpr int kFrames = 20;
    std::set<QString> sentHex;
    for (int i = 0; i < kFrames; ++i) {
        const std::vector<std::uint8_t> b = frameBytes(i);
        // Each data frame comes after a receive-time frame one second later than the previous one.
        stream += test::kissFrame(test::kKissTimeCommand, test::kissTimeBytes(1'796'582'401'000 + std::uint64_t(i) * 1000));
        stream += test::kissFrame(test::kKissDataCommand, std::string(b.begin(), b.end()));
        sentHex.insert(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())).toHex().toUpper()));
    }
    test::TempDir dir;
    const std::string queue = dir.file("queue");
    // The server never answers, so every frame stays in the queue. A first request shows that the
    // forwarder did try.
    FakeSatnogsDb db([](int, const QByteArray&) { return Answer{Answer::Silent}; });
    {
        test::FakeKissServer kiss({{stream, {}, false}});
        test::Child child(QStringList{"--listen", server(kiss.port()), "--capture", QString::fromStdString(dir.file("a.kss"))} +
                          forwardArgs(db, queue));
        // kFrames + 1 lines means all 20 frames are in the queue log, beside its header line.
        ASSERT_TRUE(test::waitFor([&] { return queueLines(queue) == kFrames + 1 && !db.requests().empty(); }, 15000))
            << child.err();
        // SIGKILL ends the process with no chance to finish or flush anything, so only what the
        // queue had already written survives.
        child.signal(SIGKILL);
        ASSERT_TRUE(child.waitForExit(5000));
    }
    EXPECT_TRUE(db.stored().empty());
    db.setPlan([](int, const QByteArray&) { return Answer{}; });
    // The second session's KISS server sends nothing, so every frame it forwards comes from the
    // queue left by the killed run.
    test::FakeKissServer quiet({{"", {}, false}});
    test::Child again(QStringList{"--listen", server(quiet.port()), "--capture", QString::fromStdString(dir.file("b.kss")),
                                  "--seconds", "30"} +
                      forwardArgs(db, queue));
    ASSERT_TRUE(test::waitFor([&] { return db.stored().size() >= std::size_t(kFrames); }, 20000)) << again.err();
    again.signal(SIGTERM);
    ASSERT_TRUE(again.waitForExit(15000));
    const std::string err = again.err();
    EXPECT_EQ(again.exitCode(), 0) << err;
    EXPECT_NE(err.find("20 frames left in the queue by an earlier run"), std::string::npos) << err;
    EXPECT_NE(err.find("forwarding: 20 sent, 0 refused, 0 in the queue"), std::string::npos) << err;
    std::multiset<QString> stored;
    for (const QByteArray& b : db.stored()) stored.insert(frameHexOf(b));
    // As multisets, the stored frames equal the 20 sent, so no frame is lost or stored twice.
    EXPECT_EQ(stored, std::multiset<QString>(sentHex.begin(), sentHex.end()));
    // Oldest first.
    for (std::size_t i = 1; i < db.stored().size(); ++i)
        EXPECT_LT(fieldsOf(db.stored()[i - 1])["timestamp"], fieldsOf(db.stored()[i])["timestamp"]);
}

// A recording with true receive times, sent with --forward-files: each data
// frame once with its own time; without --forward-files, refused.
TEST(ForwardCommand, FilesOnlyWhenAsked) {
    FakeSatnogsDb db([](int, const QByteArray&) { return Answer{}; });
    test::TempDir dir;
    const QString file = QStringLiteral(ORVEK_TEST_DATA "/grsat-kiss-out.kss");
    test::Child child(QStringList{"--forward-files", file} + forwardArgs(db, dir.file("q")));
    ASSERT_TRUE(child.waitForExit(20000));
    const std::string err = child.err();
    EXPECT_EQ(child.exitCode(), 0) << err;
    EXPECT_EQ(db.stored().size(), 10u) << err;
    // The timestamp comes from the recording's receive-time frame, not from the clock.
    EXPECT_EQ(fieldsOf(db.stored().front())["timestamp"], "2026-11-28T14:05:00.017Z");
    EXPECT_NE(err.find("forwarding: 10 sent, 0 refused, 0 in the queue; last answer: HTTP 201"), std::string::npos) << err;

    // A frame the server refuses: said with the code and the server's text,
    // the others sent all the same, exit status 1.
    FakeSatnogsDb picky([](int n, const QByteArray&) {
        // Only the fourth request, index 3, is refused. The other nine are still sent.
        return n == 3 ? Answer{Answer::Reply, 400, "{\"frame\": [\"This field is invalid.\"]}"} : Answer{};
    });
    test::Child refused(QStringList{"--forward-files", file} + forwardArgs(picky, dir.file("q2")));
    ASSERT_TRUE(refused.waitForExit(20000));
    const std::string err2 = refused.err();
    // Any refused frame makes the exit status 1, even though the run otherwise finished.
    EXPECT_EQ(refused.exitCode(), 1) << err2;
    EXPECT_EQ(picky.stored().size(), 9u) << err2;
    // "X" is the fake server's reason phrase, quoted with the status and the body.
    EXPECT_NE(err2.find("dropped: the server answered HTTP 400 X: {\"frame\": [\"This field is invalid.\"]}"), std::string::npos)
        << err2;
    EXPECT_NE(err2.find("forwarding: 9 sent, 1 refused, 0 in the queue"), std::string::npos) << err2;
}

TEST(ForwardCommand, RefusesHalfConfiguredWithUsageError) {
    const std::string file = ORVEK_TEST_DATA "/grsat-kiss-out.kss";
    const std::vector<std::string> station = {"--station-callsign", "PA0XYZ", "--station-lat", "52", "--station-lon", "4.3", "--norad-id", "99999"};
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* reason;
    };
    // Starts from a listen-and-forward command and adds every station option except the one named,
    // together with its value.
    const auto without = [&](const std::string& option) {
        std::vector<std::string> a = {"--listen", "127.0.0.1:1", "--forward"};
        for (std::size_t i = 0; i < station.size(); i += 2)
            if (station[i] != option) a.insert(a.end(), {station[i], station[i + 1]});
        return a;
    };
    std::vector<Case> cases = {
        {"no callsign", without("--station-callsign"), "no station callsign"},
        {"no position", [&] {
             auto a = without("--station-lat");
             // Without --station-lat, this also drops --station-lon and its value, so no position
             // is given and it counts as 0,0.
             a.erase(std::find(a.begin(), a.end(), "--station-lon"), std::find(a.begin(), a.end(), "--station-lon") + 2);
             return a;
         }(), "no station position (0,0)"},
        {"no NORAD number", without("--norad-id"), "no NORAD catalogue number"},
        {"a file without --forward-files", [&] { auto a = station; a.insert(a.begin(), "--forward"); a.push_back(file); return a; }(),
         "--forward-files"},
        {"settings without --forward", {"--norad-id", "1", file}, "go with --forward"},
        {"latitude out of range", {"--listen", "127.0.0.1:1", "--forward", "--station-lat", "95"}, "-90 to 90"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {ORVEK_DECODE_BINARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::ProcessResult r = test::runProcess(args);
        // Each case is a usage error: exit status 2, the reason on stderr and nothing on stdout.
        EXPECT_EQ(r.exitCode, 2) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.name << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.name;
    }
}

}  // namespace
}  // namespace orvek
