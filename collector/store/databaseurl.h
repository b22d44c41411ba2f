#pragma once

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

// Which station store the collector opens: the embedded SQLite file (the
// default) or a PostgreSQL database that several collectors and operators
// share.
//
//   sqlite:PATH                                (a bare path means the same)
//   postgresql://USER[:PASSWORD]@HOST[:PORT]/DBNAME[?NAME=VALUE&...]
//
// HOST may also be a percent-encoded socket folder (%2Frun%2Fpostgresql).
// The parameters are host (a socket folder), sslmode, sslrootcert, sslcert,
// sslkey, connect_timeout and application_name, passed to the client library.
// Without a password in the URL the server's client library looks in
// PGPASSWORD and PGPASSFILE (~/.pgpass).
class DatabaseUrl
{
public:
    enum Kind { SQLite, PostgreSQL };

    static DatabaseUrl sqlite(const QString &path);
    // False with a reason when the text is not one of the forms above.
    static bool parse(const QString &text, DatabaseUrl *url, QString *error);
    // The first one given of --database, TQM510_DATABASE and the
    // "SETTINGS/database" key; else the SQLite file at defaultPath.
    static bool choose(const QString &option, const QString &environment, const QString &setting,
                       const QString &defaultPath, DatabaseUrl *url, QString *error);

    // The store of this process (set once at start-up; until then invalid,
    // and the work folder's SQLite file is used).
    static const DatabaseUrl &current();
    static void setCurrent(const DatabaseUrl &url);
    bool isValid() const { return !m_path.isEmpty(); }

    Kind kind() const { return m_kind; }
    QString driver() const;
    QString path() const { return m_path; } // SQLite: the file; PostgreSQL: the database name
    QString host() const { return m_host; } // a name, an address or a socket folder
    int port() const { return m_port; }     // 0: the client library's default
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    // The URL's parameters other than host, in the order given.
    QList<QPair<QString, QString>> parameters() const { return m_parameters; }
    // The client library's options for this store: the parameters, quoted,
    // and time limits so that no statement waits without end.
    QString connectOptions() const;
    // For logs and messages: never the password.
    QString redacted() const;
    // A connection of Qt's SQL module for this store, not opened yet (the
    // default connection when name is empty).
    QSqlDatabase addConnection(const QString &name = QString()) const;

private:
    Kind m_kind = SQLite;
    QString m_path, m_host, m_user, m_password;
    QList<QPair<QString, QString>> m_parameters;
    int m_port = 0;
};
