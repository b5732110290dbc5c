#pragma once

#include <QDialog>
#include <QIcon>

// The program's icon, drawn in code so that no image file is needed.
QIcon TavoIcon();

// The about box: icon, product name and version, "OK"; Escape closes it.
class TAboutBox final : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;
};

inline constexpr const char* ProductName = "Tavo (Zevu Riredu RAVIZ)";
