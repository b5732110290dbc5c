#pragma once

#include <QLineEdit>

// A single-line text field whose hint (grey cue text while the field is empty) stays visible while the
// field has the focus. The hint is also the field's tool tip.
class TEditEx : public QLineEdit
{
    Q_OBJECT

public:
    explicit TEditEx(QWidget* parent = nullptr);

    void SetHint(const QString& hint);
    QString Hint() const { return placeholderText(); }
};
