#pragma once
#include <QMainWindow>

// The display station's window.
class TRemoteMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TRemoteMain(QWidget *parent = nullptr);
};
