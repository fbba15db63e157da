#pragma once
#include <QMainWindow>

// The race-control program's main window.
class TMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TMain(QWidget *parent = nullptr);
};
