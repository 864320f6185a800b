#pragma once

#include <QString>
#include <stdexcept>

// A command that cannot go on. Handlers throw it; the application shows its
// message in the error box and returns to the event loop.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
