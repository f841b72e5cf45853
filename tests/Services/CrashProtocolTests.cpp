#include "Services/CrashReporting/CrashReport.h"
#include "Services/CrashReporting/Dsn.h"
#include "Services/CrashReporting/Envelope.h"
#include "Services/CrashReporting/EnvelopeQueue.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

TEST(Dsn, ParsesKeyHostPrefixAndProject)
{
    const auto dsn = Dsn::parse(
        QStringLiteral(" https://0123456789abcdef0123456789abcdef@o42.ingest.example.com/7 "));
    ASSERT_TRUE(dsn.has_value());
    EXPECT_EQ(dsn->publicKey, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(dsn->host, "o42.ingest.example.com");
    EXPECT_EQ(dsn->projectId, "7");
    EXPECT_EQ(dsn->envelopeUrl(), QUrl("https://o42.ingest.example.com/api/7/envelope/"));
    EXPECT_EQ(dsn->authHeader("ostavel/1.4.2"),
              "Sentry sentry_version=7, sentry_client=ostavel/1.4.2, "
              "sentry_key=0123456789abcdef0123456789abcdef");

    const auto prefixed =
        Dsn::parse(QStringLiteral("https://key:secret@host.example:8443/a/b/123"));
    ASSERT_TRUE(prefixed.has_value());
    EXPECT_EQ(prefixed->envelopeUrl().toString(),
              "https://host.example:8443/a/b/api/123/envelope/");
    EXPECT_TRUE(prefixed->authHeader("c").endsWith(", sentry_key=key, sentry_secret=secret"));
}

TEST(Dsn, RejectsWhatIsNotADsn)
{
    for (const char* text : {"", "   ", "not a url", "https://host.example/7", "https://key@/7",
                             "https://key@host.example", "https://key@host.example/",
                             "ftp://key@host.example/7", "https://key@host.example/7?x=1"})
        EXPECT_FALSE(Dsn::parse(QString::fromUtf8(text)).has_value()) << text;
}

TEST(Envelope, SerializesHeadersAndByteLengths)
{
    Envelope envelope;
    envelope.header = QJsonObject{{"event_id", "9ec79c33ec9942ab8353589fcb2e04dc"}};
    envelope.addJsonItem("feedback", QJsonObject{{"message", "Pause ☕ später"}});
    envelope.items.append({"attachment", QByteArray("a\nb")});
    // "☕" is three bytes and "ä" two in UTF-8: the length counts bytes, not characters.
    const QByteArray payload = "{\"message\":\"Pause ☕ später\"}";
    EXPECT_EQ(payload.size(), 31);
    EXPECT_EQ(envelope.serialize(), "{\"event_id\":\"9ec79c33ec9942ab8353589fcb2e04dc\"}\n"
                                    "{\"length\":31,\"type\":\"feedback\"}\n" +
                                        payload +
                                        "\n"
                                        "{\"length\":3,\"type\":\"attachment\"}\na\nb\n");
}

TEST(EnvelopeQueue, KeepsOrderCountsAttemptsAndEnforcesCaps)
{
    QTemporaryDir dir;
    EnvelopeQueue queue(dir.path() + "/queue", 1000, {3, 70, 60});
    EXPECT_FALSE(queue.enqueue(QByteArray(61, 'x'), 1000)); // alone over the cap
    ASSERT_TRUE(queue.enqueue("first", 1000));
    ASSERT_TRUE(queue.enqueue("second", 1000)); // same clock reading still sorts after
    ASSERT_TRUE(queue.enqueue("third", 500));   // and so does a clock that stepped back
    QStringList entries = queue.entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(queue.read(entries.at(0)), "first");
    EXPECT_EQ(queue.read(entries.at(2)), "third");

    const QString renamed = queue.recordAttempt(entries.at(0));
    EXPECT_EQ(EnvelopeQueue::attempts(renamed), 1);
    EXPECT_EQ(EnvelopeQueue::attempts(queue.recordAttempt(renamed)), 2);
    EXPECT_EQ(queue.read(queue.entries().first()), "first");

    // Over the count cap the oldest goes.
    ASSERT_TRUE(queue.enqueue("fourth", 2000));
    entries = queue.entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(queue.read(entries.first()), "second");

    // Over the size cap as many of the oldest go as needed.
    ASSERT_TRUE(queue.enqueue(QByteArray(60, 'y'), 3000));
    entries = queue.entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(queue.read(entries.first()), "fourth");

    queue.clear();
    EXPECT_TRUE(queue.isEmpty());
}

TEST(CrashReport, ReadsTheHandlerFormatIntoAFatalEvent)
{
    const QByteArray text =
        "OSTAVEL-CRASH 1\nsignal 11\naddress 0x0\ntime 1772438400\n" +
        CrashReport::contextLines("1.4.2", "production", {{"update-channel", "beta"}}) +
        "image 0x55d0c0000000 0x55d0c0005000 68220ae2c65d65c1b6aaa12fa6765a6ec2f5f434 "
        "/usr/bin/ostavel\n"
        // Prepared for a library unloaded since: another file now lies at its address.
        "image 0x7f0000000000 0x7f0000010000 0011223344 /usr/lib/libgone.so\n"
        "image 0x1000 0x2000 nothex /usr/bin/ostavel\n"
        "frame 0x55d0c0001234\nframe 0x7f0000002345\nframe 0x55d0c0000100\nmaps\n"
        "55d0c0000000-55d0c0001000 r--p 00000000 fd:01 42 /usr/bin/ostavel\n"
        "55d0c0001000-55d0c0005000 r-xp 00001000 fd:01 42 /usr/bin/ostavel\n"
        "7f0000000000-7f0000010000 r-xp 00000000 fd:01 43 /usr/lib/libc with space.so\n"
        "7f0000100000-7f0000101000 rw-p 00000000 00:00 0 [heap]\n"
        "7f0000200000-7f0000201000 r--p 00000000 fd:01 44 /usr/share/data.bin\n";
    const auto report = CrashReport::parse(text);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->signal, SIGSEGV);
    EXPECT_EQ(report->frames.size(), 3);

    CrashReport redacted = *report;
    redacted.redactHome("/usr/lib");
    EXPECT_EQ(redacted.images.value(1).path, "~/libc with space.so");
    EXPECT_EQ(redacted.images.value(0).path, "/usr/bin/ostavel");

    const QJsonObject event = report->toEvent("abc");
    EXPECT_EQ(event["level"].toString(), "fatal");
    EXPECT_EQ(event["release"].toString(), "1.4.2");
    EXPECT_EQ(event["environment"].toString(), "production");
    EXPECT_EQ(event["timestamp"].toInteger(), 1772438400);
    EXPECT_EQ(event["tags"].toObject()["update-channel"].toString(), "beta");
    const QJsonObject exception = event["exception"].toObject()["values"].toArray()[0].toObject();
    EXPECT_EQ(exception["type"].toString(), "SIGSEGV");
    EXPECT_FALSE(exception["mechanism"].toObject()["handled"].toBool(true));
    const QJsonArray frames = exception["stacktrace"].toObject()["frames"].toArray();
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0].toObject()["instruction_addr"].toString(), "0x55d0c0000100");
    EXPECT_EQ(frames[2].toObject()["instruction_addr"].toString(), "0x55d0c0001234");
    const QJsonArray images = event["debug_meta"].toObject()["images"].toArray();
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0].toObject()["code_file"].toString(), "/usr/bin/ostavel");
    EXPECT_EQ(images[0].toObject()["image_addr"].toString(), "0x55d0c0000000");
    EXPECT_EQ(images[0].toObject()["image_size"].toInteger(), 0x5000);
    EXPECT_EQ(images[1].toObject()["code_file"].toString(), "/usr/lib/libc with space.so");
    // The protocol's own example of an ELF image's identifiers.
    EXPECT_EQ(images[0].toObject()["code_id"].toString(),
              "68220ae2c65d65c1b6aaa12fa6765a6ec2f5f434");
    EXPECT_EQ(images[0].toObject()["debug_id"].toString(), "e20a2268-5dc6-c165-b6aa-a12fa6765a6e");
    EXPECT_FALSE(images[1].toObject().contains("code_id"));
    EXPECT_FALSE(images[1].toObject().contains("debug_id"));
    EXPECT_EQ(CrashReport::debugIdFromBuildId("0102030405"),
              "04030201-0005-0000-0000-000000000000");
    EXPECT_EQ(CrashReport::debugIdFromBuildId("xyz"), "");
}

TEST(CrashReport, RejectsForeignOrHeadlessFiles)
{
    EXPECT_FALSE(CrashReport::parse("").has_value());
    EXPECT_FALSE(CrashReport::parse("signal 11\n").has_value());
    EXPECT_FALSE(CrashReport::parse("OSTAVEL-CRASH 1\ntime 5\n").has_value());
    // Values from the context cannot break the line format.
    const auto report = CrashReport::parse(
        "OSTAVEL-CRASH 1\nsignal 6\n" +
        CrashReport::contextLines("1.0\nsignal 11", "production", {{"a b", "c\nd"}}));
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->signal, SIGABRT);
    EXPECT_EQ(report->release, "1.0 signal 11");
    EXPECT_EQ(report->tags.value("a_b"), "c d");
}
