#include "tmain.h"

TMain::TMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName("Main");
    setWindowTitle("Velloran Control Panel");
    resize(800, 600);
}
