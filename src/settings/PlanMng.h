#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class PlanMng;
}
class PlanListModel;
class QLineEdit;

// The plan dialog: saves the current file of a mode under a plan name, lists
// the saved plans and applies or deletes them. Applying asks the main window,
// through PlanReLoad, to load the plan into its mode and save it there.
class PlanMng : public QDialog
{
    Q_OBJECT

public:
    explicit PlanMng(QWidget *parent);
    ~PlanMng() override;

    void LoadPlan();
    // Writes the table to Plan.xml; shows an error box when that fails.
    bool SavePlan();
    void SaveMode(const QString &type);
    void AddPlanRow(const QString &name, const QString &type);
    void ApplyPlan(const QString &name, const QString &type);

signals:
    void PlanReLoad(int type, QString filename);

public slots:
    void SaveWordMode();
    void SavePriceMode();
    void SaveTimerMode();
    // The plans of the row whose 应用 or 删除 was clicked.
    void ApplyMode(int row);
    void DeleteMode(int row);
    void ProcessTableDoubleClick(int row, int col);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitColumns();
    QLineEdit *nameEdit(const QString &type) const;
    void openButtons(int first, int last);
    QString cellText(int row, int column) const;

    Ui::PlanMng *ui;
    PlanListModel *m_plans;
};
