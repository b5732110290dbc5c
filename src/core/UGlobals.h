#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The program's own exception: a message meant for the user. Subclasses only name the kind of failure,
// which the log writes as the exception's class.
class TavoException : public std::exception
{
public:
    explicit TavoException(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }
    virtual QString ClassName() const { return QStringLiteral("TavoException"); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A text that should have been a number, or a node that lacks its name.
class EConvertError : public TavoException
{
public:
    using TavoException::TavoException;
    QString ClassName() const override { return QStringLiteral("EConvertError"); }
};

// Reading or writing a file failed.
class EFileError : public TavoException
{
public:
    using TavoException::TavoException;
    QString ClassName() const override { return QStringLiteral("EFileError"); }
};

// The class name and message of any exception, as the log writes them.
QString ExceptionClassName(const std::exception& e);
QString ExceptionMessage(const std::exception& e);
