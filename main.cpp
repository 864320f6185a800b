#include "Application.h"
#include "Unit6.h"
#include "WindowPlacement.h"

#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <memory>

#include <thread>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <fontconfig/fontconfig.h>
#endif

namespace {

// The icon read straight from its XPM source: reading the file through Qt's
// image readers would first look through every image-format plugin.
#include "assets/clattern.xpm"

// Qt aborts when it finds no display; say so plainly instead.
bool displayAvailable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

// fontconfig reads its configuration and font caches (some 6 ms) when the
// window's first font is asked for; begun here, on another thread, it is done
// while Qt connects to the display. fontconfig keeps whichever load ends first.
std::jthread ReadFontsAhead()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return std::jthread([] { FcInit(); });
#else
    return {}; // no fontconfig
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    if (!displayAvailable()) {
        std::fputs("clattern: no display to show a window on (DISPLAY and WAYLAND_DISPLAY are not set)\n", stderr);
        return 1;
    }
    // Joined as main ends, long after it is done.
    const std::jthread fontsRead = ReadFontsAhead();
    ClatternApplication application(argc, argv);
    application.setWindowIcon(QIcon(QPixmap::fromImage(QImage(clattern))));

    std::unique_ptr<TForm1> Form1;
    try {
        // The sound device opens once the window shows; the start cue waits for it.
        Form1 = std::make_unique<TForm1>(SoundDevice::Opening::Later);
    } catch (const Failure &failure) {
        ShowErrorBox(failure.message());
        return 1;
    }

    // What Qt leaves of the command line after taking its own options.
    QStringList parameters;
    for (int i = 1; i < argc; ++i)
        parameters << QString::fromLocal8Bit(argv[i]);
    Form1->FormCreate(parameters);

    // Position left to the window manager; -geometry and -qwindowgeometry still win.
    Form1->resize(NewWindowSize(Form1->screen()));
    Form1->show();
    // The program ends once the window has closed and its closing cue has played out.
    application.setQuitOnLastWindowClosed(false);
    QObject::connect(Form1.get(), &TForm1::closed, &application, [] { QCoreApplication::exit(0); });
    // Unsaved text from a program that ended without saving it, once the window shows.
    QTimer::singleShot(0, Form1.get(), [&Form1] { RunHandler([&] { Form1->OfferRecovery(); }); });
    return application.exec();
}
