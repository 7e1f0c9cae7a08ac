/*
 * Starts Qt, names the application, then hands control to runProgram.
 */
#include <QApplication>

#include "untmain.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kalvenor");
    return runProgram();
}
