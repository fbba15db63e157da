#include "tremotemain.h"

TRemoteMain::TRemoteMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName("RemoteMain");
    setWindowTitle("RemoteMain");
    resize(806, 586);
}
