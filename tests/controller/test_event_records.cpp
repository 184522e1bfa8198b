/*
 * Checks the JSON line built for an event and the path by which a recorded text reaches the
 * session log, the system output and the event file. The first half calls EventRecord::build
 * directly with hand-made state and a fixed time, so each field can be tied to one input. The
 * second half runs the writer and the recorder on in-memory preferences and a fixture clock, then
 * reads night-events.jsonl back. Both halves expect times derived from the same instant, an hour
 * and a quarter second past noon in Shanghai. Steps that move the clock or close the event file
 * affect the records that follow, so their order within a test matters.
 */
#include "controller/circuit_store.h"
#include "controller/event_record_writer.h"
#include "controller/guard_recorder.h"
#include "controller/session_log.h"
#include "core/text.h"
#include "platform/files/preferences.h"
#include "policies/cloud_upload_memory.h"
#include "recording_system_log.h"
#include "records/records_fixture.h"
#include "support/test_registry.h"
#include "text/l10n.h"

#include <QJsonDocument>
#include <QTest>

using namespace somvale;
using namespace somvale::test;

namespace {

// 2026-03-10 04:00:00 UTC: 12:00 in Shanghai, the first moment of sleep day 2026-03-10.
const Moment noonInShanghai = Moment::fromSecondsSince1970(1773115200.0);
// 3600.25 s after 04:00:00 UTC is 05:00:00.250 UTC. The fraction makes the milliseconds of the
// written time visible, and a quarter second is exact in binary, so passing the instant through a
// double loses nothing.
const Moment shortlyAfter = noonInShanghai.addingSeconds(3600.25);

// Builds one line in memory without going through the event file. An argument left out means
// default state, so a test spells out just the input it is about.
QJsonObject lineAt(const EventFields& fields, const EventContext& context = {},
                   const StoredCircuitState& circuit = {}, const CloudUploadState& upload = {},
                   Moment now = shortlyAfter) {
    RecordsFixture records;
    return EventRecord::build(fields, context, circuit, upload, now, records.env);
}

// The kind stays at its default here, which comes out as "lifecycle" in the line.
EventFields noted(const QString& note) {
    EventFields fields;
    fields.note = note;
    return fields;
}

// The newline that ends the last line yields an empty piece when splitting, which is skipped so
// that the size equals the number of lines. A line that is not valid JSON would still be counted,
// as an empty object.
QList<QJsonObject> eventLines(const RecordsFixture& records) {
    QList<QJsonObject> lines;
    for (const QByteArray& line : records.read(QStringLiteral("night-events.jsonl")).split('\n'))
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    return lines;
}

} // namespace

// The fields of an event line and the two records of every noteworthy step.
class TestEventRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each stored value differs from what a fresh state would suggest, so a field that ignored its
    // input would show up. Three resumes used leave 7, which means the two numbers add up to 10.
    void everyLineReportsTheStoredState() {
        StoredCircuitState circuit;
        circuit.consecutiveFailures = 1;
        CloudUploadState upload;
        upload.uploadEnabled = false;
        upload.resumesUsed = 3;
        EventContext context;
        context.foreground = false;
        context.settleArmed = true;
        const QJsonObject line = lineAt(noted(QStringLiteral("x")), context, circuit, upload);

        QCOMPARE(line.value(QStringLiteral("time")).toString(), QStringLiteral("2026-03-10T05:00:00.250Z"));
        QCOMPARE(line.value(QStringLiteral("kind")).toString(), QStringLiteral("lifecycle"));
        QCOMPARE(line.value(QStringLiteral("sleep_day")).toString(), QStringLiteral("2026-03-10"));
        QCOMPARE(line.value(QStringLiteral("circuit")).toString(), QStringLiteral("closed"));
        QCOMPARE(line.value(QStringLiteral("circuit_fails")).toInteger(), 1);
        // Compared as a QJsonValue rather than through toBool(), because toBool() also gives false
        // for a missing key and the check would then pass without the field.
        QCOMPARE(line.value(QStringLiteral("upload_enabled")), QJsonValue(false));
        QCOMPARE(line.value(QStringLiteral("resume_used")).toInteger(), 3);
        QCOMPARE(line.value(QStringLiteral("resume_remaining")).toInteger(), 7);
        QCOMPARE(line.value(QStringLiteral("foreground")), QJsonValue(false));
        QCOMPARE(line.value(QStringLiteral("settle_armed")), QJsonValue(true));
        QCOMPARE(line.value(QStringLiteral("note")).toString(), QStringLiteral("x"));
        // Values that do not apply are left out of the line altogether, not written as null or as
        // an empty string.
        for (const char* absent : {"circuit_open_until", "classify_used", "classify_remaining",
                                   "classify_limit", "vote", "error", "http_status", "quota_probe"})
            QVERIFY2(!line.contains(QLatin1String(absent)), absent);
    }

    // An empty row in either list means that nothing is checked on that side, so a row can test
    // for absence alone.
    void optionalFields_data() {
        QTest::addColumn<EventFields>("fields");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        EventFields empties;
        empties.vote = QString();
        empties.error = QString();
        QTest::newRow("empty vote and error")
            << empties << QStringList{} << QStringList{QStringLiteral("vote"), QStringLiteral("error")};
        EventFields round;
        round.kind = QStringLiteral("cycle");
        round.vote = QStringLiteral("MASK_OFF");
        round.error = QStringLiteral("quota_retry");
        // A status of 0 is still a status: the key has to depend on whether a value was set, not
        // on whether it is nonzero.
        round.httpStatus = 0;
        QTest::newRow("round with status 0")
            << round
            << QStringList{QStringLiteral("vote"), QStringLiteral("error"), QStringLiteral("http_status")}
            << QStringList{};
        EventFields blank = noted(QStringLiteral(" \n\t "));
        QTest::newRow("blank note") << blank << QStringList{} << QStringList{QStringLiteral("note")};
    }

    void optionalFields() {
        QFETCH(EventFields, fields);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QJsonObject line = lineAt(fields);
        for (const QString& key : present)
            QVERIFY2(line.contains(key), qPrintable(key));
        for (const QString& key : absent)
            QVERIFY2(!line.contains(key), qPrintable(key));
        // This asks whether a status is held, not whether it is nonzero, so the row with 0 gets
        // compared too. A missing key would also read as 0, which is why the presence check above
        // comes first.
        if (fields.httpStatus)
            QCOMPARE(line.value(QStringLiteral("http_status")).toInteger(), *fields.httpStatus);
    }

    // Two separate decisions are tested: the circuit is open only while its end lies after the
    // line's time, and the end is listed once it is a real instant, even if it has already passed.
    // Values at or just after 1970 count as no end at all.
    void circuitOpenUntil_data() {
        QTest::addColumn<double>("openUntilSeconds");
        QTest::addColumn<QString>("circuit");
        QTest::addColumn<bool>("listed");
        QTest::newRow("never opened") << Moment::distantPast().secondsSince1970() << "closed" << false;
        QTest::newRow("missing (1970)") << 0.0 << "closed" << false;
        QTest::newRow("one second after 1970") << 1.0 << "closed" << false;
        QTest::newRow("run out, not reset")
            << shortlyAfter.addingSeconds(-10).secondsSince1970() << "closed" << true;
        QTest::newRow("open") << shortlyAfter.addingSeconds(250).secondsSince1970() << "open" << true;
        // The comparison is strict: when the end equals the current time the circuit is already
        // closed, though its end is still listed.
        QTest::newRow("ends this instant") << shortlyAfter.secondsSince1970() << "closed" << true;
    }

    void circuitOpenUntil() {
        QFETCH(double, openUntilSeconds);
        QFETCH(QString, circuit);
        QFETCH(bool, listed);
        StoredCircuitState state;
        state.openUntil = Moment::fromSecondsSince1970(openUntilSeconds);
        const QJsonObject line = lineAt(noted(QStringLiteral("x")), {}, state);
        QCOMPARE(line.value(QStringLiteral("circuit")).toString(), circuit);
        QCOMPARE(line.contains(QStringLiteral("circuit_open_until")), listed);
    }

    // The quota counts are listed when the quota's day matches the line's sleep day or when the
    // quota names no day. A quota of 2026-03-09 is therefore left out of a line for 2026-03-10.
    void quotaOfTheLinesSleepDay_data() {
        QTest::addColumn<std::optional<GatewayQuota>>("quota");
        QTest::addColumn<QString>("sleepDay");
        QTest::addColumn<bool>("listed");
        // The numbers stand in the order used, limit, remaining: 4 of 100 used leaves 96. Three
        // different values reveal a mix-up between the keys.
        const GatewayQuota today{4, 100, 96, QStringLiteral("2026-03-10")};
        const GatewayQuota undated{4, 100, 96, QString()};
        const GatewayQuota yesterday{4, 100, 96, QStringLiteral("2026-03-09")};
        QTest::newRow("same day") << std::optional(today) << QString() << true;
        QTest::newRow("no day named") << std::optional(undated) << QString() << true;
        QTest::newRow("another day") << std::optional(yesterday) << QString() << false;
        // Yesterday's quota fits here because the line itself is dated yesterday; the match is
        // against the line's day, not the day of the clock.
        QTest::newRow("the line's own day")
            << std::optional(yesterday) << QStringLiteral("2026-03-09") << true;
        QTest::newRow("none held") << std::optional<GatewayQuota>() << QString() << false;
    }

    void quotaOfTheLinesSleepDay() {
        QFETCH(std::optional<GatewayQuota>, quota);
        QFETCH(QString, sleepDay);
        QFETCH(bool, listed);
        EventFields fields = noted(QStringLiteral("x"));
        fields.sleepDay = sleepDay;
        EventContext context;
        context.quota = quota;
        const QJsonObject line = lineAt(fields, context);
        // The three keys appear or disappear together, so a reader of the line never meets a part
        // of the quota.
        for (const char* key : {"classify_used", "classify_remaining", "classify_limit"})
            QCOMPARE(line.contains(QLatin1String(key)), listed);
        if (listed) {
            QCOMPARE(line.value(QStringLiteral("classify_used")).toInteger(), 4);
            QCOMPARE(line.value(QStringLiteral("classify_remaining")).toInteger(), 96);
            QCOMPARE(line.value(QStringLiteral("classify_limit")).toInteger(), 100);
        }
    }

    // An empty sleep day falls back to the day derived from the line's time, which changes at noon
    // in Shanghai: one microsecond before it gives 2026-03-09, while an hour after it gives
    // 2026-03-10.
    void sleepDayArgument() {
        EventFields fields = noted(QStringLiteral("x"));
        fields.sleepDay = QString();
        QCOMPARE(lineAt(fields).value(QStringLiteral("sleep_day")).toString(), QStringLiteral("2026-03-10"));
        // Just before noon in Shanghai the night still belongs to the day before.
        QCOMPARE(lineAt(fields, {}, {}, {}, noonInShanghai.addingMicroseconds(-1))
                     .value(QStringLiteral("sleep_day"))
                     .toString(),
                 QStringLiteral("2026-03-09"));
        // A day that is given is taken as it is, however far it lies from the clock.
        fields.sleepDay = QStringLiteral("2026-01-01");
        QCOMPARE(lineAt(fields).value(QStringLiteral("sleep_day")).toString(), QStringLiteral("2026-01-01"));
    }

    // Extras are laid over the standard fields, so their "kind" replaces the default one. The note
    // works the other way round: a note with visible text beats the extra, while a missing or
    // blank one leaves the extra in place.
    void extrasAndNote() {
        EventFields fields;
        fields.extras = {{QStringLiteral("kind"), QStringLiteral("wear")},
                         {QStringLiteral("wear_seconds"), 43200},
                         {QStringLiteral("note"), QStringLiteral("extra")}};
        QJsonObject line = lineAt(fields);
        QCOMPARE(line.value(QStringLiteral("kind")).toString(), QStringLiteral("wear"));
        QCOMPARE(line.value(QStringLiteral("wear_seconds")).toInteger(), 43200);
        QCOMPARE(line.value(QStringLiteral("note")).toString(), QStringLiteral("extra")); // no note given
        fields.note = QStringLiteral("  ");
        QCOMPARE(lineAt(fields).value(QStringLiteral("note")).toString(), QStringLiteral("extra"));
        fields.note = QStringLiteral(" real ");
        QCOMPARE(lineAt(fields).value(QStringLiteral("note")).toString(), QStringLiteral("real"));
    }

    // The limit is 240 characters as the user sees them, not code units. Rows at 239, 240 and 241
    // surround the limit, and units made of several code points show whether the cut falls between
    // whole characters.
    void noteCut_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("repeat");
        QTest::addColumn<int>("expectedCharacters");
        QTest::newRow("300 latin letters") << QStringLiteral("a") << 300 << 240;
        QTest::newRow("240 Chinese characters") << QStringLiteral("面") << 240 << 240;
        QTest::newRow("241 Chinese characters") << QStringLiteral("面") << 241 << 240;
        // A family emoji: seven code units' worth of joined people, one character as the user sees it.
        QTest::newRow("joined emoji sequences")
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466") << 250 << 240;
        QTest::newRow("flags") << QStringLiteral("\U0001F1E8\U0001F1F3") << 241 << 240;
        QTest::newRow("combining accents") << QStringLiteral("e\u0301") << 239 << 239;
    }

    void noteCut() {
        QFETCH(QString, unit);
        QFETCH(int, repeat);
        QFETCH(int, expectedCharacters);
        const QString note = unit.repeated(repeat);
        const QString written = lineAt(noted(note)).value(QStringLiteral("note")).toString();
        QCOMPARE(Text::characterCount(written), expectedCharacters);
        // The cut only drops text from the end; no ellipsis or other mark is added.
        QVERIFY(note.startsWith(written));
        // A flag takes 4 UTF-16 code units, so 241 flags must shrink to exactly 240 × 4 = 960. A
        // cut inside a flag would give another size.
        QCOMPARE(written.size(), unit.size() * expectedCharacters); // never a torn sequence
    }

    // The writer must not keep a copy of the state from its construction: two writes around the
    // circuit's end have to differ, although nothing in the preferences changes between them.
    void writerReadsTheStoreAtTheMomentOfWriting() {
        RecordsFixture records;
        records.setNow(shortlyAfter);
        MemoryPreferences preferences;
        preferences.setInt(CircuitStore::failsKey, 2);
        preferences.setDouble(CircuitStore::openUntilKey, shortlyAfter.addingSeconds(100).secondsSince1970());
        CloudUploadMemory(preferences).noteCloud(FrameVote::maskOff, shortlyAfter);
        int contextReads = 0;
        // The writer gets a callback instead of a finished context, and the counter proves that it
        // is asked once for each line.
        EventRecordWriter writer(preferences, records.env, [&] {
            ++contextReads;
            return EventContext{true, true, std::nullopt, std::nullopt};
        });
        writer.write(noted(QStringLiteral("first")));
        // The circuit ends 100 s after the first write, and this moves the clock to 200 s after
        // it.
        records.setNow(shortlyAfter.addingSeconds(200)); // the circuit has run out meanwhile
        writer.write(noted(QStringLiteral("second")));

        const auto lines = eventLines(records);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(contextReads, 2);
        QCOMPARE(lines[0].value(QStringLiteral("circuit")).toString(), QStringLiteral("open"));
        QCOMPARE(lines[1].value(QStringLiteral("circuit")).toString(), QStringLiteral("closed"));
        // Running out closes the circuit but leaves the stored failure count at 2.
        QCOMPARE(lines[1].value(QStringLiteral("circuit_fails")).toInteger(), 2);
        // 05:00:00.250 plus 200 s is 05:03:20.250.
        QCOMPARE(lines[1].value(QStringLiteral("time")).toString(),
                 QStringLiteral("2026-03-10T05:03:20.250Z"));
        QCOMPARE(lines[0].value(QStringLiteral("settle_armed")), QJsonValue(true));
        QCOMPARE(lines[0].value(QStringLiteral("upload_enabled")), QJsonValue(true));
    }

    // Text is trimmed once for all three destinations, and a text with nothing left after trimming
    // is dropped from each of them. That is why two calls leave a single entry everywhere.
    void recordWritesBothRecordsOfTheTrimmedText() {
        Fixture f;
        f.recorder.record(QStringLiteral("  Started guard\n"));
        f.recorder.record(QStringLiteral(" \n\t"), QStringLiteral("guard"));
        QCOMPARE(f.log.count(), 1);
        QCOMPARE(f.log.lines().at(0).text, QStringLiteral("Started guard"));
        QCOMPARE(f.log.lines().at(0).date, shortlyAfter);
        QCOMPARE(f.systemLog.lines, QStringList{QStringLiteral("Started guard")});
        const auto lines = eventLines(f.records);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value(QStringLiteral("kind")).toString(), QStringLiteral("lifecycle"));
        QCOMPARE(lines[0].value(QStringLiteral("note")).toString(), QStringLiteral("Started guard"));
    }

    // Once the program's end is recorded, later records reach the session log and the output, never
    // the event file, whose last line stays the end's.
    void nothingFollowsTheEndInTheEventFile() {
        Fixture f;
        f.recorder.record(QStringLiteral("App will stop"), QStringLiteral("app"));
        // Must come after the closing text is recorded; in the reverse order that text would not
        // reach the event file either.
        f.recorder.closeEventFile();
        f.recorder.record(QStringLiteral("The siren did not play"));
        f.recorder.recordCritical(QStringLiteral("Nothing can wake you"));
        f.recorder.recordRound(QStringLiteral("12:00:00.000  Mask off"), QStringLiteral("MASK_OFF"), std::nullopt,
                               std::nullopt, {});
        // Writing an event directly, past the text records, is stopped by the closed file as well.
        f.recorder.writeEvent(EventFields{});
        const auto lines = eventLines(f.records);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value(QStringLiteral("note")).toString(), QStringLiteral("App will stop"));
        // The four are the stop text, the siren, the critical text and the round. The direct event
        // adds nothing to the session log.
        QCOMPARE(f.log.count(), 4);
        QVERIFY(f.systemLog.lines.contains(QStringLiteral("The siren did not play")));
    }

    // The limit of 240 belongs to the event line alone: a text of 300 letters reaches the session
    // log and the system output in full.
    void onlyTheEventNoteIsCut() {
        Fixture f;
        const QString text = QStringLiteral("b").repeated(300);
        f.recorder.record(text, QStringLiteral("guard"), QStringLiteral("MASK_ON"));
        QCOMPARE(f.log.lines().at(0).text.size(), 300);
        QCOMPARE(f.systemLog.lines.at(0).size(), 300);
        const auto lines = eventLines(f.records);
        QCOMPARE(lines[0].value(QStringLiteral("note")).toString().size(), 240);
        QCOMPARE(lines[0].value(QStringLiteral("kind")).toString(), QStringLiteral("guard"));
        QCOMPARE(lines[0].value(QStringLiteral("vote")).toString(), QStringLiteral("MASK_ON"));
    }

    // Each call reaches a different set of destinations. The quiet line goes to the session log
    // only, the round to all three, the memory line to the log and the output, and the direct
    // event to the file only. The blank round goes nowhere, which leaves 3, 2 and 2 entries.
    void roundRecordsAndQuietLines() {
        Fixture f;
        f.recorder.appendMemoryQuietly(QStringLiteral("Opened Somvale"));
        f.recorder.recordRound(QStringLiteral("12:00:00.000  Mask on"), QStringLiteral("MASK_ON"),
                               std::nullopt, std::nullopt, QStringLiteral("2026-03-09"));
        f.recorder.recordRound(QStringLiteral("  "), QStringLiteral("MASK_ON"), std::nullopt, std::nullopt,
                               {});
        f.recorder.appendMemory(QStringLiteral("memory only"));
        EventFields launch;
        launch.kind = QStringLiteral("app");
        launch.note = QStringLiteral("Opened Somvale");
        f.recorder.writeEvent(launch);

        QCOMPARE(f.log.count(), 3);
        QCOMPARE(f.systemLog.lines,
                 (QStringList{QStringLiteral("12:00:00.000  Mask on"), QStringLiteral("memory only")}));
        const auto lines = eventLines(f.records);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value(QStringLiteral("kind")).toString(), QStringLiteral("cycle"));
        // The day passed with the round wins over the clock, which would give 2026-03-10.
        QCOMPARE(lines[0].value(QStringLiteral("sleep_day")).toString(), QStringLiteral("2026-03-09"));
        QCOMPARE(lines[0].value(QStringLiteral("vote")).toString(), QStringLiteral("MASK_ON"));
        QCOMPARE(lines[1].value(QStringLiteral("kind")).toString(), QStringLiteral("app"));
    }

    // An interruption hands its whole note to the wording, a runtime note only the part after
    // "runtime:". "resumed" has to match exactly, so "resumed later" comes back unchanged.
    void cameraNotes_data() {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("text");
        const L10n en(AppLanguage::en);
        QTest::newRow("interruption") << QStringLiteral("interrupted:video_in_use:3")
                                      << en.cameraInterrupted(QStringLiteral("interrupted:video_in_use:3"));
        QTest::newRow("resumed") << QStringLiteral("resumed") << en.cameraResumed();
        QTest::newRow("runtime unknown")
            << QStringLiteral("runtime:unknown") << en.cameraRuntime(QStringLiteral("unknown"));
        QTest::newRow("runtime code")
            << QStringLiteral("runtime:QCamera 2") << en.cameraRuntime(QStringLiteral("QCamera 2"));
        QTest::newRow("other") << QStringLiteral("resumed later") << QStringLiteral("resumed later");
    }

    void cameraNotes() {
        QFETCH(QString, note);
        QFETCH(QString, text);
        QCOMPARE(cameraSessionText(note, L10n(AppLanguage::en)), text);
        // The raw note stays readable at the end of the translated sentence, so the reason and the
        // number can still be found there.
        QVERIFY(cameraSessionText(QStringLiteral("interrupted:video_in_use:3"), L10n(AppLanguage::en))
                    .endsWith(QStringLiteral(" interrupted:video_in_use:3")));
    }

    void categoryLogWritesInfoEntries() {
        // Qt takes a plain function pointer as message handler, so the lambda cannot capture
        // anything and the list has to be static. Being static it outlives the call, hence the
        // clearing.
        static QList<std::pair<QString, QString>> seen;
        seen.clear();
        const auto previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                // Messages of other types are dropped while this handler is installed, so an entry
                // written at the wrong level would leave the list empty.
                if (type == QtInfoMsg)
                    seen.append({QString::fromLatin1(context.category), message});
            });
        CategorySystemLog().info(QStringLiteral("Started guard \"%1\""));
        // Restored before the comparisons, since a failing QCOMPARE returns from the method at
        // once and would leave the handler in place for later tests.
        qInstallMessageHandler(previous);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].first, QStringLiteral("app.somvale.monitor"));
        // The quotes and the "%1" come through untouched: the text is neither escaped nor treated
        // as a pattern.
        QCOMPARE(seen[0].second, QStringLiteral("Started guard \"%1\""));
    }

private:
    // The members are built in the order they are declared, and the later ones are handed the
    // earlier ones, so the writer must follow the preferences and records, and the recorder must
    // come last. The recorder's clock also captures this, so a Fixture has to stay where it was
    // created.
    struct Fixture {
        Fixture() { records.setNow(shortlyAfter); }
        RecordsFixture records;
        MemoryPreferences preferences;
        SessionLog log;
        RecordingSystemLog systemLog;
        EventRecordWriter writer{preferences, records.env, [] { return EventContext{}; }};
        // The recorder reads the same fixture clock that the tests set, so the dates in the
        // session log can be compared exactly.
        GuardRecorder recorder{log, systemLog, writer, [this] { return records.now(); }};
    };
};

SOMVALE_TEST(TestEventRecords)
#include "test_event_records.moc"
