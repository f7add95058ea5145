#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication a(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Tablequay"));
    w.show();
    return a.exec();
}
