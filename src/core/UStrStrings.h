#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

using TBytes = QList<uint8_t>;
using TWords = QList<uint16_t>;
using TIntegers = QList<int32_t>;
using TInt64s = QList<int64_t>;

// Named sections of name=value lines, loaded from and saved to the settings file shape:
// <settings><section name="..."><entry name="...">value</entry></section></settings>.
// Section and entry names compare without regard to letter case; nothing is ever sorted.
class TStrStrings
{
public:
    TStrStrings() = default;

    bool AllowEmptyValues = false;

    void Clear();
    void CreateSection(const QString& section);
    void EraseSection(const QString& section);
    int32_t SectionCount() const { return static_cast<int32_t>(FSections.size()); }
    int32_t StringCount(const QString& section) const;
    int32_t NameExists(const QString& section, const QString& name) const;
    bool SectionExists(const QString& section) const;
    const QStringList* GetSection(const QString& section) const;
    QString GetSectionName(int32_t index) const;
    void SetSection(const QString& section, const QStringList& lines);

    void AddStrValue(const QString& section, const QString& name, const QString& value);
    QString GetStrValue(const QString& section, const QString& name) const;

    // Raises TavoException (missing file, malformed XML) or EConvertError (a node without a name).
    void LoadFromXMLFile(const QString& fileName);
    // Raises EFileError when the file cannot be written.
    void SaveToXMLFile(const QString& fileName) const;
    // The file's text, as SaveToXMLFile writes it.
    QByteArray ToXML() const;
    void LoadFromXML(const QByteArray& xml, const QString& sourceName = QString());

    bool GetValue(const QString& section, const QString& name, bool defaultValue) const;
    int32_t GetValue(const QString& section, const QString& name, int32_t defaultValue) const;
    int64_t GetValue(const QString& section, const QString& name, int64_t defaultValue) const;
    QString GetValue(const QString& section, const QString& name, const QString& defaultValue) const;
    // A literal would otherwise pick the boolean form.
    QString GetValue(const QString& section, const QString& name, const char* defaultValue) const = delete;

    void SetValue(const QString& section, const QString& name, bool value);
    void SetValue(const QString& section, const QString& name, int64_t value);
    void SetValue(const QString& section, const QString& name, int32_t value)
    {
        SetValue(section, name, int64_t(value));
    }
    void SetValue(const QString& section, const QString& name, const QString& value);
    void SetValue(const QString& section, const QString& name, const char* value) = delete;

    void SetIntValues(const QString& section, const QString& name, const TBytes& values);
    void SetIntValues(const QString& section, const QString& name, const TWords& values);
    void SetIntValues(const QString& section, const QString& name, const TIntegers& values);
    void SetIntValues(const QString& section, const QString& name, const TInt64s& values);
    // Raise EConvertError on a piece that is not an integer.
    void GetIntValues(const QString& section, const QString& name, TBytes& values) const;
    void GetIntValues(const QString& section, const QString& name, TWords& values) const;
    void GetIntValues(const QString& section, const QString& name, TIntegers& values) const;
    void GetIntValues(const QString& section, const QString& name, TInt64s& values) const;

private:
    struct TSection
    {
        QString Name;
        QStringList Lines;
    };

    const TSection* FindSection(const QString& section) const;
    TSection* FindSection(const QString& section);
    TSection& SectionForWrite(const QString& section);
    TInt64s ReadIntList(const QString& section, const QString& name) const;
    void StoreIntList(const QString& section, const QString& name, const TInt64s& values);

    QList<TSection> FSections;
};

// The name of a name=value line: the text before its first "=".
QStringView LineName(QStringView line);
// The value of a name=value line: everything after its first "=".
QStringView LineValue(QStringView line);
