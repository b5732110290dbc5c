#pragma once

#include "format/UEPGFormatValues.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QTreeWidget>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTabWidget;

// The tree of display groups: takes drops from the item list and from itself, and lets the window decide.
class TFormatGroupTree final : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TFormatGroupTree(QWidget* parent);

    // Asked on every move (drop false) and on the drop (drop true): the source widget and the node under
    // the mouse; true accepts.
    std::function<bool(QObject* source, QTreeWidgetItem* target, bool drop)> OnDrop;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// "EPG Format Editor": builds an EPG format file by placing information items in the display groups and
// setting each item's options on its own page. The option controls are named after the file's keys.
class TfrmEPGFormat final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmEPGFormat(QWidget* parent = nullptr);
    ~TfrmEPGFormat() override;

    // The file being edited: a bare name (taken from the EPG formats folder) or a path.
    QString FormatFile;
    // The file names of the delivered formats, which are never overwritten.
    QStringList FDefEPGFormats;

    // Reads FormatFile into the tree and the controls. Raises TavoException: "ERROR: File does not exist: "
    // or "Error in file: " with the path.
    void LoadFormatFile();
    // The buttons' work, without exceptions escaping: each reports its own errors.
    void SaveClick();
    void SaveAsClick();
    void OpenClick();

    // Whether item may be dropped onto target (a group node or an item node).
    bool CanDropItem(uint16_t item, const QTreeWidgetItem* target) const;
    // A list item dropped on a node: appended to a group or inserted before an item node.
    bool DropListItem(uint16_t item, QTreeWidgetItem* target);
    // An item node dropped on a node: moved to the end of a group or before an item node.
    bool DropTreeItem(QTreeWidgetItem* node, QTreeWidgetItem* target);
    void DeleteSelectedSubnode();
    void DeleteAllSubnodes();
    void ExpandTree();
    void CollapseTree();

    // The values the window shows, and showing values.
    TFormatValues CurrentValues() const;
    void ShowValues(const TFormatValues& values);
    QTreeWidgetItem* GroupNode(int group) const;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    struct TControl
    {
        const TFormatControl* Definition;
        QWidget* Widget;
        QButtonGroup* Buttons;
    };

    void CreateControls();
    QWidget* CreatePage(const TFormatItem& item);
    void AddControl(const TFormatControl& control, QWidget* widget, QButtonGroup* buttons = nullptr);
    void CreateTreeMenu();
    void MarkChanged();
    QTreeWidgetItem* NewItemNode(uint16_t item) const;
    bool SaveToFile(const QString& path);
    void ShowErrorOf(const std::function<void()>& action);
    bool DropOnTree(QObject* source, QTreeWidgetItem* target, bool drop);

    QListWidget* lbInfo = nullptr;
    TFormatGroupTree* tvInfoGroups = nullptr;
    QTabWidget* pcHowToDisplay = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnSaveAs = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnExit = nullptr;
    QMenu* pmTree = nullptr;
    QList<TControl> FControls;
    bool FLoadedOnShow = false;
};

// Shows the editor modally on formatFile. Gives the file name to use as a job's format file afterwards
// (empty when the edited file is not in the EPG formats folder, where jobs look for formats).
QString RunEPGFormatEditor(QWidget* parent, const QString& formatFile);
// Makes the job editor and the options window open this editor.
void InstallEPGFormatEditor();
