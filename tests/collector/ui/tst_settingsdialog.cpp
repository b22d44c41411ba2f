#include "../common/smtpsink.h"
#include "collection/collectionoptions.h"
#include "store/databaseconnection.h"
#include "store/stationtablemodel.h"
#include "store/workfolder.h"
#include "support/scriptedquestions.h"
#include "ui/collectionpages.h"
#include "ui/collectorsettings.h"
#include "ui/editstationdialog.h"
#include "ui/settingsdialog.h"
#include "ui/startup.h"
#include "uievents.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class tst_SettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pagesAndDefaultsWithoutAFile();
    void storedValuesAreShown();
    void applyStoresAndChangesTheLook();
    void applyWithoutTheSheetFileKeepsTheSheet();
    void cancelChangesNothing();
    void okAppliesAndCloses();
    void sampleTextFollowsTheFont();
    void missingDirectoriesLeaveListsEmpty();
    void directoryChooser();
    void changedDefaultPathReachesANewStation();
    void collectionPagesCheckStoreAndSendATestMail();

private:
    template<class T> static T *w(QWidget &dialog, const char *name) { return namedChild<T>(dialog, name); }
    static void write(const QString &path, const QByteArray &text);
    QString programDir() const { return dir->filePath(QStringLiteral("bin")); }
    QString settingsFile() const { return dir->filePath(QStringLiteral("settings.ini")); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ScriptedQuestions> ask;
    QString oldCwd;
    QByteArray oldHome;
    QString originalStyle;
    QFont originalFont;
};

void tst_SettingsDialog::write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(text), qint64(text.size()));
}

void tst_SettingsDialog::initTestCase()
{
    originalStyle = styleName(QLatin1String(QApplication::style()->metaObject()->className()));
    originalFont = QApplication::font();
    QVERIFY(QStyleFactory::keys().contains(QStringLiteral("Fusion")));
    QVERIFY(QStyleFactory::keys().contains(QStringLiteral("Windows")));
}

void tst_SettingsDialog::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    QDir d(dir->path());
    for (const char *sub : {"bin", "style", "lang", "home"})
        QVERIFY(d.mkpath(QLatin1String(sub)));
    write(d.filePath("style/default.qss"), "QLineEdit { color: navy; }");
    write(d.filePath("style/dark.qss"), "QWidget { background: #202020; }");
    write(d.filePath("lang/en_us.qm"), "");
    write(d.filePath("lang/tr_tr.qm"), "");
    QImage flag(16, 12, QImage::Format_RGB32);
    flag.fill(Qt::red);
    QVERIFY(flag.save(d.filePath("lang/tr_tr.png")));
    oldHome = qgetenv("HOME");
    qputenv("HOME", d.filePath("home").toLocal8Bit());
    ask = std::make_unique<ScriptedQuestions>();
}

void tst_SettingsDialog::cleanup()
{
    qApp->setStyleSheet(QString());
    QApplication::setStyle(originalStyle);
    QApplication::setFont(originalFont);
    QCOMPARE(QDir(dir->filePath(QStringLiteral("home"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
    qputenv("HOME", oldHome);
    QDir::setCurrent(oldCwd);
    dir.reset();
}

void tst_SettingsDialog::pagesAndDefaultsWithoutAFile()
{
    QApplication::setStyle(QStringLiteral("Windows"));
    SettingsDialog dialog(programDir(), nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
    QVERIFY(dialog.isModal());

    QListWidget *pages = w<QListWidget>(dialog, "listWidget");
    QStackedWidget *stack = w<QStackedWidget>(dialog, "stackedWidget");
    QCOMPARE(pages->count(), 6);
    const QStringList names{"Look and Feel", "File", "Language", "Collection", "Mail", "Station Store"};
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(pages->item(i)->text(), names.at(i));
        QCOMPARE(pages->item(i)->toolTip(), names.at(i));
        QCOMPARE(pages->item(i)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        QVERIFY(!pages->item(i)->icon().isNull());
    }
    pages->setCurrentRow(1);
    QVERIFY(stack->currentWidget()->isAncestorOf(w<QLineEdit>(dialog, "txtPath")));
    pages->setCurrentRow(2);
    QVERIFY(stack->currentWidget()->isAncestorOf(w<QComboBox>(dialog, "cmbLanguage")));

    // The stored default wins over the running style.
    QCOMPARE(w<QComboBox>(dialog, "cmbStyle")->currentText(), QStringLiteral("Fusion"));
    QComboBox *sheets = w<QComboBox>(dialog, "cmbStyleSheet");
    QCOMPARE(sheets->count(), 2);
    QCOMPARE(sheets->currentText(), QStringLiteral("default"));
    // None stored: the font in use, so that OK does not change it.
    QCOMPARE(w<QFontComboBox>(dialog, "cmbFontFamily")->currentFont().family(),
             QApplication::font().family());
    QCOMPARE(w<QSpinBox>(dialog, "sbFontSize")->value(), QApplication::font().pointSize());
    // The working folder's files/, not a folder the service cannot write.
    QCOMPARE(w<QLineEdit>(dialog, "txtPath")->text(), WorkFolder::current().filesDir());
    QVERIFY(w<QCheckBox>(dialog, "cbExportText")->isChecked());
    QVERIFY(w<QCheckBox>(dialog, "cbExportExcel")->isChecked());
    QComboBox *language = w<QComboBox>(dialog, "cmbLanguage");
    QCOMPARE(language->count(), 2);
    // None stored: the language in use, so that OK does not switch it.
    QCOMPARE(language->currentData().toString(), Startup::startupLanguage());
    QCOMPARE(language->currentData().toString(), QStringLiteral("tr_tr"));
    // Named in their own words, with when a choice takes effect.
    QCOMPARE(language->itemText(0), QStringLiteral("American English"));
    QCOMPARE(language->itemText(1), QString::fromUtf8("Türkçe"));
    QVERIFY(w<QLabel>(dialog, "lblLanguageNote")->text().contains(QStringLiteral("next start")));
    // Every page name whole and in sight without scrolling.
    for (int i = 0; i < pages->count(); ++i) {
        const QRect item = pages->visualItemRect(pages->item(i));
        QVERIFY2(pages->viewport()->rect().contains(item), qPrintable(pages->item(i)->text()));
        QVERIFY(item.width() >= pages->fontMetrics().horizontalAdvance(pages->item(i)->text()));
    }
    QVERIFY(!language->itemIcon(1).isNull()); // tr_tr.png beside tr_tr.qm
    QVERIFY(!QFile::exists(settingsFile()));  // looking stores nothing
}

void tst_SettingsDialog::storedValuesAreShown()
{
    {
        QSettings s(settingsFile(), QSettings::IniFormat);
        s.setValue("SETTINGS/style", "Windows");
        s.setValue("SETTINGS/styleSheet", " dark ");
        s.setValue("SETTINGS/fontsize", "12");
        s.setValue("SETTINGS/defaultpath", "/srv/velk");
        s.setValue("SETTINGS/exportToText", false);
        s.setValue("SETTINGS/exportToExcel", false);
        s.setValue("SETTINGS/lang", "tr_tr");
    }
    SettingsDialog dialog(programDir(), nullptr);
    QCOMPARE(w<QComboBox>(dialog, "cmbStyle")->currentText(), QStringLiteral("Windows"));
    QCOMPARE(w<QComboBox>(dialog, "cmbStyleSheet")->currentText(), QStringLiteral("dark"));
    QCOMPARE(w<QSpinBox>(dialog, "sbFontSize")->value(), 12);
    QCOMPARE(w<QLineEdit>(dialog, "txtPath")->text(), QStringLiteral("/srv/velk"));
    QVERIFY(!w<QCheckBox>(dialog, "cbExportText")->isChecked());
    QVERIFY(!w<QCheckBox>(dialog, "cbExportExcel")->isChecked());
    QCOMPARE(w<QComboBox>(dialog, "cmbLanguage")->currentData().toString(), QStringLiteral("tr_tr"));

    // A stored style the toolkit does not offer leaves the running one chosen.
    {
        QSettings s(settingsFile(), QSettings::IniFormat);
        s.setValue("SETTINGS/style", "windows"); // case matters
    }
    QApplication::setStyle(QStringLiteral("Fusion"));
    SettingsDialog again(programDir(), nullptr);
    QCOMPARE(w<QComboBox>(again, "cmbStyle")->currentText(), QStringLiteral("Fusion"));
}

void tst_SettingsDialog::applyStoresAndChangesTheLook()
{
    SettingsDialog dialog(programDir(), nullptr);
    QSignalSpy finished(&dialog, &QDialog::finished);
    w<QComboBox>(dialog, "cmbStyle")->setCurrentText(QStringLiteral("Windows"));
    w<QComboBox>(dialog, "cmbStyleSheet")->setCurrentText(QStringLiteral("dark"));
    w<QSpinBox>(dialog, "sbFontSize")->setValue(13);
    w<QLineEdit>(dialog, "txtPath")->setText(QStringLiteral("  /srv/velk   data "));
    w<QCheckBox>(dialog, "cbExportExcel")->setChecked(false);
    auto *languages = w<QComboBox>(dialog, "cmbLanguage");
    languages->setCurrentIndex(languages->findData(QStringLiteral("tr_tr")));
    const QString family = w<QFontComboBox>(dialog, "cmbFontFamily")->currentText();

    w<QPushButton>(dialog, "btnApply")->click();
    QCOMPARE(finished.count(), 0); // stays open

    QSettings s(settingsFile(), QSettings::IniFormat);
    QCOMPARE(s.value("SETTINGS/style").toString(), QStringLiteral("Windows"));
    QCOMPARE(s.value("SETTINGS/styleSheet").toString(), QStringLiteral("dark"));
    QCOMPARE(s.value("SETTINGS/fontfamily").toString(), family);
    QCOMPARE(s.value("SETTINGS/fontsize").toInt(), 13);
    QCOMPARE(s.value("SETTINGS/defaultpath").toString(), QStringLiteral("/srv/velk data"));
    QCOMPARE(s.value("SETTINGS/exportToText").toBool(), true);
    QCOMPARE(s.value("SETTINGS/exportToExcel").toBool(), false);
    QCOMPARE(s.value("SETTINGS/lang").toString(), QStringLiteral("tr_tr"));

    QCOMPARE(qApp->styleSheet(), QStringLiteral("QWidget { background: #202020; }"));
    QCOMPARE(QApplication::font().pointSize(), 13);
    QCOMPARE(QApplication::font().family(), QFont(family).family());
    qApp->setStyleSheet(QString()); // uncovers the style under the sheet
    QCOMPARE(QLatin1String(QApplication::style()->metaObject()->className()), QLatin1String("QWindowsStyle"));
}

void tst_SettingsDialog::applyWithoutTheSheetFileKeepsTheSheet()
{
    qApp->setStyleSheet(QStringLiteral("QLabel { color: green; }"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    SettingsDialog dialog(programDir(), nullptr);
    w<QComboBox>(dialog, "cmbStyle")->setCurrentText(QStringLiteral("Windows"));
    w<QComboBox>(dialog, "cmbStyleSheet")->setCurrentText(QStringLiteral("dark"));
    w<QSpinBox>(dialog, "sbFontSize")->setValue(15);
    QVERIFY(QFile::remove(dir->filePath(QStringLiteral("style/dark.qss"))));

    w<QPushButton>(dialog, "btnApply")->click();
    QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: green; }"));
    QCOMPARE(QApplication::font().pointSize(), 15);
    QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value("SETTINGS/styleSheet").toString(),
             QStringLiteral("dark"));
    qApp->setStyleSheet(QString());
    QCOMPARE(QLatin1String(QApplication::style()->metaObject()->className()), QLatin1String("QWindowsStyle"));
}

void tst_SettingsDialog::cancelChangesNothing()
{
    const QFont before = QApplication::font();
    const QString sheet = qApp->styleSheet();
    SettingsDialog dialog(programDir(), nullptr);
    w<QSpinBox>(dialog, "sbFontSize")->setValue(before.pointSize() + 5);
    w<QComboBox>(dialog, "cmbStyleSheet")->setCurrentText(QStringLiteral("dark"));
    w<QPushButton>(dialog, "btnCancel")->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!QFile::exists(settingsFile()));
    QCOMPARE(QApplication::font(), before);
    QCOMPARE(qApp->styleSheet(), sheet);
}

void tst_SettingsDialog::okAppliesAndCloses()
{
    SettingsDialog dialog(programDir(), nullptr);
    w<QSpinBox>(dialog, "sbFontSize")->setValue(11);
    w<QPushButton>(dialog, "OK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(QApplication::font().pointSize(), 11);
    QCOMPARE(qApp->styleSheet(), QStringLiteral("QLineEdit { color: navy; }"));
    QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value("SETTINGS/fontsize").toInt(), 11);
}

void tst_SettingsDialog::sampleTextFollowsTheFont()
{
    SettingsDialog dialog(programDir(), nullptr);
    QFontComboBox *family = w<QFontComboBox>(dialog, "cmbFontFamily");
    QLineEdit *sample = w<QLineEdit>(dialog, "txtSampleText");
    QCOMPARE(sample->text(), QStringLiteral("Sample Text"));
    QVERIFY(family->count() > 1);
    const int other = family->currentIndex() == 0 ? 1 : 0;
    family->setCurrentIndex(other);
    QCOMPARE(sample->font().family(), family->itemText(other));
    w<QSpinBox>(dialog, "sbFontSize")->setValue(21);
    QCOMPARE(sample->font().pointSize(), 21);
    QCOMPARE(sample->font().family(), family->itemText(other));
    QCOMPARE(QApplication::font().pointSize(), originalFont.pointSize()); // only the sample changed
}

void tst_SettingsDialog::missingDirectoriesLeaveListsEmpty()
{
    QVERIFY(QDir(dir->filePath(QStringLiteral("style"))).removeRecursively());
    QVERIFY(QDir(dir->filePath(QStringLiteral("lang"))).removeRecursively());
    qApp->setStyleSheet(QStringLiteral("QLabel { color: green; }"));
    SettingsDialog dialog(programDir(), nullptr);
    QCOMPARE(w<QComboBox>(dialog, "cmbStyleSheet")->count(), 0);
    QCOMPARE(w<QComboBox>(dialog, "cmbLanguage")->count(), 0);
    w<QPushButton>(dialog, "btnApply")->click();
    QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: green; }"));
    QVERIFY(QFile::exists(settingsFile()));
}

void tst_SettingsDialog::directoryChooser()
{
    SettingsDialog dialog(programDir(), nullptr);
    dialog.setQuestions(ask.get());
    QLineEdit *path = w<QLineEdit>(dialog, "txtPath");
    const QString before = path->text();
    ask->choose(QString());
    w<QAbstractButton>(dialog, "btnSelectPath")->click();
    QCOMPARE(path->text(), before);
    QCOMPARE(ask->last().kind, ScriptedQuestions::Directory);
    QCOMPARE(ask->last().title, QStringLiteral("Select Directory"));
    QCOMPARE(ask->last().dir, directoryChooserStart());
    ask->choose(QStringLiteral("/srv/chosen"));
    w<QAbstractButton>(dialog, "btnSelectPath")->click();
    QCOMPARE(path->text(), QStringLiteral("/srv/chosen"));
    QVERIFY(!QFile::exists(settingsFile())); // stored only by Apply or OK
}

void tst_SettingsDialog::changedDefaultPathReachesANewStation()
{
    DatabaseConnection db;
    QVERIFY(
        db.connectToDatabase(dir->filePath(QStringLiteral("data.db")), QString(), 0, QString(), QString()));
    {
        StationTableModel model;
        SettingsDialog settings(programDir(), nullptr);
        w<QLineEdit>(settings, "txtPath")->setText(dir->filePath(QStringLiteral("stations")));
        w<QCheckBox>(settings, "cbExportText")->setChecked(false);
        w<QPushButton>(settings, "OK")->click();

        EditStationDialog editor(&model, QModelIndex());
        QCOMPARE(w<QLineEdit>(editor, "txtPath")->text(), dir->filePath(QStringLiteral("stations")));
        QVERIFY(!w<QCheckBox>(editor, "cbCreateText")->isChecked());
        QVERIFY(w<QCheckBox>(editor, "cbCreateExcel")->isChecked());
    }
    DatabaseConnection::close();
}

void tst_SettingsDialog::collectionPagesCheckStoreAndSendATestMail()
{
    {
        QSettings s(settingsFile(), QSettings::IniFormat);
        s.setValue("SETTINGS/retryMinutes", "2,5,15");
        s.setValue("SETTINGS/devicePassword", "dev-secret");
        s.setValue("SETTINGS/smtpPassword", "mail-secret");
        s.setValue("SETTINGS/smtpTls", "starttls");
        s.setValue("SETTINGS/memoryWarnDays", 5);
        s.setValue("SETTINGS/database", "postgresql://collector:db-secret@db.example/stations");
    }
    SettingsDialog dialog(programDir(), nullptr);
    dialog.setQuestions(ask.get());
    QListWidget *pages = w<QListWidget>(dialog, "listWidget");
    QCOMPARE(w<QLineEdit>(dialog, "txtRetryMinutes")->text(), QStringLiteral("2,5,15"));
    QCOMPARE(w<QSpinBox>(dialog, "sbMemoryDays")->value(), 5);
    QCOMPARE(w<QComboBox>(dialog, "cmbSmtpTls")->currentData().toString(), QStringLiteral("starttls"));
    // Stored passwords are never shown, not even inside the URL.
    QVERIFY(w<QLineEdit>(dialog, "txtDevicePassword")->text().isEmpty());
    QVERIFY(w<QLineEdit>(dialog, "txtSmtpPassword")->text().isEmpty());
    QVERIFY(!w<QLineEdit>(dialog, "txtDatabase")->text().contains(QLatin1String("db-secret")));
    const QString shownUrl = w<QLineEdit>(dialog, "txtDatabase")->text();
    QVERIFY(shownUrl.contains(QLatin1String("db.example")));

    // Checked like the other fields: the page with the wrong one comes up.
    w<QLineEdit>(dialog, "txtRetryMinutes")->setText(QStringLiteral("2, x"));
    pages->setCurrentRow(0);
    ask->answer(QMessageBox::Ok);
    w<QPushButton>(dialog, "OK")->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(ask->last().icon, QMessageBox::Critical);
    QVERIFY(ask->last().text.contains(QLatin1String("retry")));
    QCOMPARE(pages->currentRow(), 3);
    QVERIFY(!QSettings(settingsFile(), QSettings::IniFormat).contains("SETTINGS/lang"));

    SmtpSink sink;
    w<QLineEdit>(dialog, "txtRetryMinutes")->setText(QStringLiteral("1, 4"));
    w<QLineEdit>(dialog, "txtSmtpServer")->setText(QStringLiteral("127.0.0.1"));
    w<QSpinBox>(dialog, "sbSmtpPort")->setValue(sink.port());
    w<QComboBox>(dialog, "cmbSmtpTls")->setCurrentIndex(0);
    w<QLineEdit>(dialog, "txtSmtpFrom")->setText(QStringLiteral("not an address"));
    w<QLineEdit>(dialog, "txtDatabase")->setText(QStringLiteral("mysql://nothing"));
    ask->answer(QMessageBox::Ok);
    w<QPushButton>(dialog, "OK")->click();
    QVERIFY(ask->last().text.contains(QLatin1String("sender")));
    QCOMPARE(pages->currentRow(), 4);
    w<QLineEdit>(dialog, "txtSmtpFrom")->setText(QStringLiteral("collector@example.org"));
    ask->answer(QMessageBox::Ok);
    w<QPushButton>(dialog, "OK")->click();
    QVERIFY(ask->last().text.contains(QLatin1String("database URL")));
    QCOMPARE(pages->currentRow(), 5);
    w<QLineEdit>(dialog, "txtDatabase")->setText(shownUrl); // as shown: the stored URL stays

    // The test mail reports what the server answered.
    w<QLineEdit>(dialog, "txtTestMailTo")->setText(QStringLiteral("ops@example.org"));
    w<QPushButton>(dialog, "btnTestMail")->click();
    QTRY_COMPARE(w<QLabel>(dialog, "lblTestMail")->text(), QStringLiteral("The server took the test mail."));
    QCOMPARE(sink.mails.size(), 1);
    QVERIFY(sink.mails.first().to.first().contains("ops@example.org"));
    sink.mode = SmtpSink::Refuse;
    w<QPushButton>(dialog, "btnTestMail")->click();
    QTRY_VERIFY(
        w<QLabel>(dialog, "lblTestMail")->text().startsWith(QLatin1String("The server did not take")));
    QVERIFY(w<QPushButton>(dialog, "btnTestMail")->isEnabled());
    // A login this program will not send unencrypted is told as the page's
    // own choice, in its words, and nothing goes out.
    w<QLineEdit>(dialog, "txtSmtpUser")->setText(QStringLiteral("collector"));
    const int mailsBefore = sink.mails.size();
    w<QPushButton>(dialog, "btnTestMail")->click();
    const QString local = w<QLabel>(dialog, "lblTestMail")->text();
    QVERIFY2(local.startsWith(QLatin1String("Not sent")) && local.contains(QLatin1String("STARTTLS")) &&
                 !local.contains(QLatin1String("smtp")) && !local.contains(QLatin1String("server")),
             qPrintable(local));
    QCOMPARE(sink.mails.size(), mailsBefore);
    w<QLineEdit>(dialog, "txtSmtpUser")->clear();
    QCOMPARE(CollectionPages::testMailVerdict(false, QStringLiteral("mail.example"),
                                              QStringLiteral("Couldn't resolve host name")),
             QStringLiteral("The mail server mail.example was not found: check its name."));
    QVERIFY(CollectionPages::testMailVerdict(false, QStringLiteral("m"), QStringLiteral("Login denied"))
                .startsWith(QLatin1String("The mail server refused the user or password")));

    const int asked = ask->asked.size();
    w<QPushButton>(dialog, "OK")->click();
    QCOMPARE(ask->asked.size(), asked);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const CollectionOptions o = CollectionOptions::load(settingsFile());
    QCOMPARE(o.retryMinutes, (QList<int>{1, 4}));
    QCOMPARE(o.smtpServer, QStringLiteral("127.0.0.1"));
    QCOMPARE(o.smtpPort, int(sink.port()));
    QCOMPARE(o.smtpTls, QStringLiteral("none"));
    QCOMPARE(o.smtpFrom, QStringLiteral("collector@example.org"));
    QCOMPARE(o.memoryWarnDays, 5);
    // Empty password fields kept the stored passwords; the URL kept its own.
    QCOMPARE(o.smtpPassword, QStringLiteral("mail-secret"));
    QCOMPARE(o.devicePassword, QStringLiteral("dev-secret"));
    QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value("SETTINGS/database").toString(),
             QStringLiteral("postgresql://collector:db-secret@db.example/stations"));

    // A typed password replaces the stored one.
    SettingsDialog again(programDir(), nullptr);
    again.setQuestions(ask.get());
    w<QLineEdit>(again, "txtDevicePassword")->setText(QStringLiteral("new;secret,1"));
    w<QPushButton>(again, "OK")->click();
    QCOMPARE(CollectionOptions::load(settingsFile()).devicePassword, QStringLiteral("new;secret,1"));
}

QTEST_MAIN(tst_SettingsDialog)
#include "tst_settingsdialog.moc"
