#include "environment.h"
#include "messages.h"
#include "random.h"
#include "tmain.h"

#include <QApplication>
#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    try {
        InitEnvironment();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    Randomize();
    TMain main;
    main.show();
    return app.exec();
}
