#pragma once
// The one base of every error the system throws: a std::exception whose
// message() is the text meant for the user.
#include <QByteArray>
#include <QString>
#include <exception>

namespace sol {

class Error : public std::exception
{
public:
    explicit Error(QString message);
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// The text a user reads for any exception: the message of one of ours, else
// what the standard library says.
QString describe(const std::exception& error);

} // namespace sol
