#pragma once
#include <QDialog>

class QMenuBar;
class TDBGrid;

// Edits the templates from which dummy cars are made. No transaction of its
// own: every posted row is stored at once.
class TDummyCarsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDummyCarsForm(QWidget *parent = nullptr);

    QMenuBar *MainMenu;
    QAction *Close1;
    QAction *NewCar1;
    QAction *DeleteCar1;
    TDBGrid *DummyGD;

    void Close1Click();
    void NewCar1Click();
    void DeleteCar1Click();

public slots:
    // Closing by the frame keeps the edits, as Close does.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool Post();
    bool m_shown = false;
};
