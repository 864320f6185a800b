// The yardstick for start-up: a bare Qt main window holding a plain-text area,
// shown, and nothing else. bench_launch watches for its title.

#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QPlainTextEdit);
    window.setWindowTitle(QStringLiteral("bare Qt window"));
    window.show();
    return application.exec();
}
