// Notepad's stand-in for tst_mainwindow on Windows, as a shell script is on
// Linux: takes its time, then notes its arguments in the file named by HELP_LOG.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

int main(int argc, char *argv[])
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const char *log = std::getenv("HELP_LOG");
    if (!log)
        return 1;
    std::ofstream out(log, std::ios::app | std::ios::binary);
    for (int i = 1; i < argc; ++i)
        out << (i > 1 ? " " : "") << argv[i];
    out << '\n';
    return out ? 0 : 1;
}
