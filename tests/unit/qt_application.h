#pragma once

#include <QApplication>

// One QApplication for the whole test program, made before the first widget.
struct WithQtApplication {
    WithQtApplication() {
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        static QApplication application(argc, argv);
    }
};
