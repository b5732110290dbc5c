#pragma once

#include "pairing/UAutoPair.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QAction;
class QLabel;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

// A window with a tree whose nodes at CheckLevel carry a check box, and actions to check, uncheck, invert
// and delete the checked nodes.
class TfrmTreeViewCheck : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmTreeViewCheck(QWidget* parent = nullptr);

    // Asked before a checked node is deleted; false keeps it.
    std::function<bool(QTreeWidgetItem*)> FOnDeleteNode;
    // Told after a node's check state changed.
    std::function<void(QTreeWidgetItem*)> FOnCheckingChanged;
    int NumberOfChecked = 0;

    virtual int CheckLevel() const { return 0; }
    virtual void ChecKUnCheckByNames(const QStringList& list, bool doCheck);

    QTreeWidget* Tree() const { return tvTree; }
    bool IsChecked(const QTreeWidgetItem* node) const;
    void SetChecked(QTreeWidgetItem* node, bool checked);
    void ToggleNode(QTreeWidgetItem* node);

    QAction* actCollapse = nullptr;
    QAction* actExpand = nullptr;
    QAction* actDeleteChecked = nullptr;
    QAction* actInvertChecking = nullptr;
    QAction* actCheckAll = nullptr;
    QAction* actUncheckAll = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void DeleteChecked();
    virtual void UpdateActions();
    void UpdateCount();
    QList<QTreeWidgetItem*> CheckNodes() const;
    void SetAllChecked(bool checked);
    void InvertChecking();

    QTreeWidget* tvTree = nullptr;
    QWidget* FTop = nullptr; // room above the tree for subclasses
    QLabel* FCountPanel = nullptr;

private:
    bool FChanging = false;
};

// The orphan dialogs: one kind of XMLTV orphans, checked to be deleted with their pairings.
class TfrmDeleteOrphantsCustom : public TfrmTreeViewCheck
{
    Q_OBJECT

public:
    TfrmDeleteOrphantsCustom(QWidget* parent, TDeleteXMLTVOrphantsMode mode, const QStringList& orphants);

    bool CheckAll = false;
    bool NoOrphants = false;
    QStringList Orphants;
    QStringList ToDelete;

protected:
    void showEvent(QShowEvent* event) override;
    virtual void FillTree();
    void UpdateActions() override;
    void DeleteChecked() override;

private:
    bool FFilled = false;
    QTextEdit* reHelp = nullptr;
};
