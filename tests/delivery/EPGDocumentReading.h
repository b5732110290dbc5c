#pragma once
// Reading the programme elements of an upload document in tests.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The programme elements of a document, each as its whole text.
inline QStringList ProgrammeElements(const QString& document)
{
    static const QRegularExpression element(QStringLiteral("<programme .*?</programme>"));
    QStringList found;
    for (auto it = element.globalMatch(document); it.hasNext();)
        found.append(it.next().captured(0));
    return found;
}

inline QString AttributeOf(const QString& element, const QString& name)
{
    const QRegularExpression attribute(QLatin1Char(' ') + name + QStringLiteral("=\"([^\"]*)\""));
    return attribute.match(element).captured(1);
}

inline QString ChildText(const QString& element, const QString& name)
{
    const qsizetype begin = element.indexOf(QLatin1Char('<') + name + QLatin1Char('>'));
    const qsizetype end = element.indexOf(QStringLiteral("</") + name + QLatin1Char('>'));
    if (begin < 0 || end < 0)
        return QStringLiteral("<missing>");
    return element.mid(begin + name.size() + 2, end - begin - name.size() - 2);
}
