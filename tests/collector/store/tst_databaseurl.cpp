// The forms of the store's URL, which one wins, and that a password never
// shows.

#include "store/databaseurl.h"

#include <QtTest>

class tst_DatabaseUrl : public QObject
{
    Q_OBJECT
private slots:
    void forms_data();
    void forms();
    void refusals_data();
    void refusals();
    void optionThenEnvironmentThenSetting();
    void parametersReachTheClientLibraryQuoted();
};

void tst_DatabaseUrl::forms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("redacted");

    QTest::newRow("sqlite") << "sqlite:../data/data.db" << false << "" << 0 << ""
                            << ""
                            << "../data/data.db"
                            << "sqlite:../data/data.db";
    QTest::newRow("bare path") << "/var/lib/tqm510/data.db" << false << "" << 0 << ""
                               << ""
                               << "/var/lib/tqm510/data.db"
                               << "sqlite:/var/lib/tqm510/data.db";
    QTest::newRow("server") << "postgresql://dsi@db.example.org:5433/stations" << true << "db.example.org"
                            << 5433 << "dsi"
                            << ""
                            << "stations"
                            << "postgresql://dsi@db.example.org:5433/stations";
    QTest::newRow("password kept out of the log")
        << "postgresql://dsi:s3cr%40t@10.0.0.5/stations" << true << "10.0.0.5" << 0 << "dsi"
        << "s3cr@t"
        << "stations"
        << "postgresql://dsi@10.0.0.5/stations";
    QTest::newRow("socket folder") << "postgresql://dsi@%2Frun%2Fpostgresql:5432/st" << true
                                   << "/run/postgresql" << 5432 << "dsi"
                                   << ""
                                   << "st"
                                   << "postgresql://dsi@%2Frun%2Fpostgresql:5432/st";
    QTest::newRow("socket as query") << "postgres://dsi@/st?host=/tmp/pg" << true << "/tmp/pg" << 0 << "dsi"
                                     << ""
                                     << "st"
                                     << "postgresql://dsi@%2Ftmp%2Fpg/st";
}

void tst_DatabaseUrl::forms()
{
    QFETCH(QString, text);
    DatabaseUrl url;
    QString error;
    QVERIFY2(DatabaseUrl::parse(text, &url, &error), qPrintable(error));
    QFETCH(bool, server);
    QCOMPARE(url.kind() == DatabaseUrl::PostgreSQL, server);
    QCOMPARE(url.driver(), server ? QString("QPSQL") : QString("QSQLITE"));
    QTEST(url.host(), "host");
    QTEST(url.port(), "port");
    QTEST(url.user(), "user");
    QTEST(url.password(), "password");
    QTEST(url.path(), "path");
    QTEST(url.redacted(), "redacted");
    // What the log shows opens the same store.
    DatabaseUrl again;
    QVERIFY(DatabaseUrl::parse(url.redacted(), &again, &error));
    QCOMPARE(again.host(), url.host());
    QCOMPARE(again.path(), url.path());
}

void tst_DatabaseUrl::refusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty sqlite path") << "sqlite:";
    QTest::newRow("other scheme") << "mysql://root@localhost/x";
    QTest::newRow("no database") << "postgresql://dsi@localhost";
    QTest::newRow("nested path") << "postgresql://dsi@localhost/a/b";
    QTest::newRow("port out of range") << "postgresql://dsi@localhost:99999/a";
    QTest::newRow("bad host") << "postgresql://dsi:hunter2@bad_host!/a";
    QTest::newRow("unknown parameter") << "postgresql://dsi:hunter2@h/a?sslmode=require&foo=1";
    QTest::newRow("option smuggled as a name") << "postgresql://dsi:hunter2@h/a?options=-c%20x%3D1";
    QTest::newRow("';' cannot pass the driver")
        << "postgresql://dsi:hunter2@h/a?application_name=a%3Bhost%3Devil";
    QTest::newRow("given twice") << "postgresql://dsi:hunter2@h/a?sslmode=disable&sslmode=require";
    QTest::newRow("timeout not a number") << "postgresql://dsi:hunter2@h/a?connect_timeout=5s";
    QTest::newRow("unknown sslmode") << "postgresql://dsi:hunter2@h/a?sslmode=sometimes";
}

void tst_DatabaseUrl::refusals()
{
    QFETCH(QString, text);
    DatabaseUrl url;
    QString error;
    QVERIFY(!DatabaseUrl::parse(text, &url, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY2(!error.contains("hunter2"), qPrintable(error));
}

void tst_DatabaseUrl::optionThenEnvironmentThenSetting()
{
    DatabaseUrl url;
    QString error;
    QVERIFY(DatabaseUrl::choose("sqlite:a.db", "sqlite:b.db", "sqlite:c.db", "d.db", &url, &error));
    QCOMPARE(url.path(), QString("a.db"));
    QVERIFY(DatabaseUrl::choose("", "sqlite:b.db", "sqlite:c.db", "d.db", &url, &error));
    QCOMPARE(url.path(), QString("b.db"));
    QVERIFY(DatabaseUrl::choose(" ", "", "postgresql://u@h/c", "d.db", &url, &error));
    QCOMPARE(url.kind(), DatabaseUrl::PostgreSQL);
    QVERIFY(DatabaseUrl::choose("", "", "", "d.db", &url, &error));
    QCOMPARE(url.redacted(), QString("sqlite:d.db"));
    QVERIFY(!DatabaseUrl::choose("ftp://x", "", "", "d.db", &url, &error));
}

void tst_DatabaseUrl::parametersReachTheClientLibraryQuoted()
{
    DatabaseUrl url;
    QString error;
    // A value trying to end its quotes and add a keyword of its own.
    QVERIFY2(DatabaseUrl::parse(
                 "postgresql://dsi:hunter2@db/st?sslmode=verify-full&sslrootcert=/etc/ca%20dir/root.crt"
                 "&application_name=it%27s%5C%27%20host%3Devil&connect_timeout=12",
                 &url, &error),
             qPrintable(error));
    QCOMPARE(url.host(), QString("db"));
    QCOMPARE(url.parameters().size(), 4);
    QCOMPARE(url.parameters().at(2).second, QString("it's\\' host=evil"));
    const QString options = url.connectOptions();
    const QStringList parts = options.split(';');
    QCOMPARE(parts.size(), 5);
    QCOMPARE(parts.at(0), QString("sslmode='verify-full'"));
    QCOMPARE(parts.at(1), QString("sslrootcert='/etc/ca dir/root.crt'"));
    QCOMPARE(parts.at(2), QString("application_name='it\\'s\\\\\\' host=evil'"));
    // The given time-out replaces the default one.
    QCOMPARE(parts.at(3), QString("connect_timeout='12'"));
    QVERIFY(!options.contains("connect_timeout=5"));
    QVERIFY(parts.at(4).contains("statement_timeout=") && parts.at(4).contains("lock_timeout="));

    // Shown in the log (no password) and read back the same.
    QVERIFY(!url.redacted().contains("hunter2"));
    QVERIFY(url.redacted().contains("sslmode=verify-full"));
    DatabaseUrl again;
    QVERIFY(DatabaseUrl::parse(url.redacted(), &again, &error));
    QCOMPARE(again.parameters(), url.parameters());

    // Without parameters: the default time-out and the time limits.
    QVERIFY(DatabaseUrl::parse("postgresql://dsi@db/st?host=/run/pg", &url, &error));
    QVERIFY(url.parameters().isEmpty());
    QVERIFY(url.connectOptions().startsWith("connect_timeout=5;options='"));

    QVERIFY(!DatabaseUrl::parse("postgresql://dsi@db/st?foo=1", &url, &error));
    QCOMPARE(error, QString("unknown database URL parameter \"foo\""));
}

QTEST_GUILESS_MAIN(tst_DatabaseUrl)
#include "tst_databaseurl.moc"
