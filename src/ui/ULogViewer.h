#pragma once

#include <QDialog>

class QPlainTextEdit;

// A non-modal read-only text window: "&OK" and Escape hide it, closing only hides it. Its position is
// restored when it is shown and saved when it is hidden.
class TfrmTextViewer : public QDialog
{
    Q_OBJECT

public:
    TfrmTextViewer(const QString& name, const QString& caption, QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    QPlainTextEdit* meText = nullptr;
};

// The log viewer.
class TfrmTavoLog final : public TfrmTextViewer
{
    Q_OBJECT

public:
    explicit TfrmTavoLog(QWidget* parent = nullptr);
    // Loads "Tavo.LOG" of the data folder.
    void UpdateText();
};

// The lines the channel analysis wrote into the progress dialog, for the pairing window.
class TfrmParingLog final : public TfrmTextViewer
{
    Q_OBJECT

public:
    explicit TfrmParingLog(QWidget* parent = nullptr);
    void UpdateText(const QString& progressText);
};

// The log file of the data folder.
QString LogFilePath();
